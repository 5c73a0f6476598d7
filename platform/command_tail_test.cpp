/*
 * Runs CommandTail over a table of argument lists, each rebuilt as an argv behind a program name,
 * and compares the whole tail.
 */
#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

TEST(CommandTail, JoinsTrimsTheStartAndUpperCasesOnlyAsciiLetters) {
  struct Case {
    std::vector<std::string> arguments;  // after the program's name
    std::string expected;
  };
  // An empty argument still brings its joining blank: "", "b", "" joins to " b ", and only the
  // leading blank goes, giving "B ".
  const std::vector<Case> cases = {
      {{}, ""},
      {{"/b"}, "/B"},
      {{"x/b", "/bw"}, "X/B /BW"},
      {{"  lead", "in ner ", "end  "}, "LEAD IN NER  END  "},
      {{"", "", "a"}, "A"},
      {{"", "b", ""}, "B "},
      {{"\xc3\xa9t\xc3\xa9", "z9-_{"}, "\xc3\xa9T\xc3\xa9 Z9-_{"},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    std::string name = "fontmend";
    argv.push_back(name.data());
    // argv points into these strings, so the copy must stay alive and unresized until the call
    // returns.
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    SCOPED_TRACE(::testing::Message() << "expected \"" << c.expected << "\"");
    EXPECT_EQ(CommandTail(static_cast<int>(argv.size()), argv.data()), c.expected);
  }
}

}  // namespace
}  // namespace platform
