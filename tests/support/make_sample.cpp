// make-sample DIR [SIZE]: writes a synthetic DIR/WFNBOSS.EXE (about 200 KB unless SIZE bytes are
// asked for) holding both signature texts and three copies of each search text, for trying the
// program out. The bytes are made up; they are not any real program.
#include <cstdio>
#include <exception>
#include <string>

#include "tests/support/sample_target.h"

int main(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "usage: make-sample DIR [SIZE]\nWrites a synthetic DIR/WFNBOSS.EXE of SIZE bytes "
        "(about 200 KB without it) to try fontmend on.\n");
    return 0;
  }
  // Anything else that looks like an option is one this program does not have, not a folder.
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: make-sample DIR [SIZE]\n");
    return 2;
  }
  testsupport::SampleOptions options;
  if (argc == 3) {
    const std::string text = argv[2];
    std::size_t used = 0;
    long long size = -1;
    try {
      size = std::stoll(text, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != text.size() || size <= 0 || size > 0x7FFFFFFF) {
      std::fprintf(stderr, "make-sample: SIZE must be a byte count from 1 to 2147483647: %s\n",
                   argv[2]);
      return 2;
    }
    options.size = size;
  }
  const std::string path = std::string(argv[1]) + "/WFNBOSS.EXE";
  try {
    testsupport::WriteHostFile(path, testsupport::MakeSampleTarget(options));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-sample: %s\n", failure.what());
    return 2;
  }
  std::printf("%s: %lld bytes\n", path.c_str(), static_cast<long long>(options.size));
  return 0;
}
