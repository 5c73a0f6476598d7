// Every text that README.md and docs/*.md quote in double quotes is one the program shows: a
// reader who looks for a message finds the very words on the screen or in the end line.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/error_trap.h"
#include "driver/folder_commands.h"
#include "driver/signal_report.h"
#include "platform/files/dos_files_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/sample_target.h"
#include "tests/support/temp_folder.h"

namespace driver {
namespace {

const std::filesystem::path kSource = FONTMEND_SOURCE_DIR;

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The texts a Markdown page quotes in double quotes. Code is left out (fenced and indented
// blocks, code spans): its quotes are a shell's or a language's. A quote may go on over a line
// break of its paragraph, which stands for one blank; it ends at its paragraph's end.
std::vector<std::string> QuotedTexts(const std::string& markdown) {
  std::vector<std::string> paragraphs(1);
  std::istringstream lines(markdown);
  std::string line;
  bool fenced = false;
  bool blankBefore = true;
  while (std::getline(lines, line)) {
    if (line.starts_with("```")) {
      fenced = !fenced;
      continue;
    }
    const bool blank = line.find_first_not_of(' ') == std::string::npos;
    const bool indentedCode = line.starts_with("    ") && blankBefore;
    if (fenced || blank || indentedCode) {
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      blankBefore = blank || (indentedCode && blankBefore);
      continue;
    }
    blankBefore = false;
    if (line.starts_with("|")) {  // a table row is a paragraph of its own
      if (!paragraphs.back().empty()) paragraphs.emplace_back();
      paragraphs.back() = line;
      paragraphs.emplace_back();
      continue;
    }
    if (!paragraphs.back().empty()) paragraphs.back() += ' ';
    paragraphs.back() += line.substr(line.find_first_not_of(' '));
  }
  std::vector<std::string> quotes;
  for (const std::string& paragraph : paragraphs) {
    std::string prose;
    bool code = false;
    for (char c : paragraph) {
      if (c == '`') {
        code = !code;
      } else if (!code) {
        prose += c;
      }
    }
    for (std::size_t open = prose.find('"'); open != std::string::npos;) {
      const std::size_t close = prose.find('"', open + 1);
      if (close == std::string::npos) {
        ADD_FAILURE() << "an unclosed quote: " << prose.substr(open);
        break;
      }
      quotes.push_back(prose.substr(open + 1, close - open - 1));
      open = prose.find('"', close + 1);
    }
  }
  return quotes;
}

// Whether texts has one text that holds every part of quote between "..." (a part left out),
// in their order.
bool Shows(const std::vector<std::string>& texts, const std::string& quote) {
  std::vector<std::string> parts;
  for (std::size_t from = 0;;) {
    const std::size_t gap = quote.find("...", from);
    std::string part = quote.substr(from, gap == std::string::npos ? gap : gap - from);
    const std::size_t first = part.find_first_not_of(' ');
    if (first != std::string::npos)
      parts.push_back(part.substr(first, part.find_last_not_of(' ') - first + 1));
    if (gap == std::string::npos) break;
    from = gap + 3;
  }
  if (parts.empty()) return false;
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
    std::size_t at = 0;
    for (const std::string& part : parts) {
      at = text.find(part, at);
      if (at == std::string::npos) return false;
      at += part.size();
    }
    return true;
  });
}

// The string literals of a C++ source, with their escapes read: the fixed texts the program
// draws (the screen's lines, the boxes, the end lines' pieces).
std::vector<std::string> StringLiterals(const std::string& source) {
  std::vector<std::string> literals;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      i = source.find('\n', i);
      if (i == std::string::npos) break;
    } else if (source[i] == '\'') {
      i = source.find('\'', i + (source[i + 1] == '\\' ? 3 : 2));
      if (i == std::string::npos) break;
    } else if (source[i] == '"') {
      std::string literal;
      for (++i; i < source.size() && source[i] != '"'; ++i) {
        if (source[i] != '\\') {
          literal += source[i];
          continue;
        }
        const char escaped = source[++i];
        literal += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
      }
      literals.push_back(literal);
    }
  }
  return literals;
}

// What the program shows: the fixed texts of its sources, and the texts it composes as it
// composes them: every error number's status message, every signal's end line, and the end
// lines of the runs without the screen.
std::vector<std::string> ProgramTexts() {
  std::vector<std::string> texts;
  for (const char* folder : {"driver", "screen", "patch", "platform", "program"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kSource / folder)) {
      const std::string name = entry.path().filename().string();
      const bool source = name.ends_with(".cpp") || name.ends_with(".h");
      const bool tool = name.find("_test") != std::string::npos ||
                        name.find("_bench") != std::string::npos ||
                        name.find("_fuzz") != std::string::npos;
      if (!entry.is_regular_file() || !source || tool) continue;
      for (std::string& literal : StringLiterals(ReadText(entry.path()))) {
        texts.push_back(std::move(literal));
      }
    }
  }
  for (int number = 0; number < 256; ++number) texts.push_back(ErrorMessage(number, "C:\\"));
  const InstallNames names{"WFNBOSS.EXE", "$FNBOSS.EXE", "FONTMEND.TMP"};
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    for (InstallStage stage :
         {InstallStage::kNotBegun, InstallStage::kOriginalKept, InstallStage::kInstalled}) {
      texts.push_back(SignalReport(signal, stage, names));
    }
  }
  // A file error's line, from a real refusal: a folder where the work file would be made.
  testsupport::TempFolder folder;
  folder.Write("WFNBOSS.EXE", testsupport::MakeSampleTarget({}));
  folder.MakeFolder("FONTMEND.TMP");
  platform::PosixHostCalls host;
  platform::PosixDosFiles files(host, folder.Path());
  texts.push_back(PatchFolder(files).line);
  return texts;
}

std::vector<std::filesystem::path> Pages() {
  std::vector<std::filesystem::path> pages = {kSource / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(kSource / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

TEST(DocsQuote, TheQuotesAreTheProseOnesOfEachParagraph) {
  const std::string page =
      "The run shows \"Error  58\" and\n"
      "then \"Path/file access\n"
      "error\"; `mv '$A' \"B\"` is code.\n"
      "\n"
      "    fontmend --patch \"/a folder\"\n"
      "```\n"
      "echo \"fenced\"\n"
      "```\n"
      "| \"In a table\" | \"row\" |\n"
      "- a list item's \"... Already Exists\"\n";
  const std::vector<std::string> expected = {"Error  58", "Path/file access error", "In a table",
                                             "row", "... Already Exists"};
  EXPECT_EQ(QuotedTexts(page), expected);
}

TEST(DocsQuote, AQuoteIsShownWhenOneTextHoldsAllItsPartsInOrder) {
  const std::vector<std::string> texts = {"C:\\$FNBOSS.EXE Already Exists", "Error  58"};
  const struct {
    const char* quote;
    bool shown;
  } cases[] = {
      {"Error  58", true},
      {"Error 58", false},  // the blank before the number is the program's
      {"... Already Exists", true},
      {"C:\\... Exists", true},
      {"Exists ... C:\\", false},               // the parts out of order
      {"Error  58 ... Already Exists", false},  // parts of two texts
      {"already exists", false},
      {"...", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shows(texts, c.quote), c.shown) << c.quote;
  }
}

TEST(DocsQuote, EveryQuotedTextIsOneTheProgramShows) {
  const std::vector<std::string> texts = ProgramTexts();
  // Texts the program has never shown, which a page once promised: the check must refuse them.
  for (const char* never : {"File already exists", "Input past end of file"}) {
    EXPECT_FALSE(Shows(texts, never)) << never;
  }
  int quotes = 0;
  for (const std::filesystem::path& page : Pages()) {
    for (const std::string& quote : QuotedTexts(ReadText(page))) {
      ++quotes;
      EXPECT_TRUE(Shows(texts, quote)) << page.lexically_relative(kSource).string() << " quotes \""
                                       << quote << "\", which the program does not show";
    }
  }
  // The pages do quote the program: a reading that found nothing would pass for nothing.
  EXPECT_GE(quotes, 10);
}

}  // namespace
}  // namespace driver
