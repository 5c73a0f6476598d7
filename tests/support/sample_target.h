// Synthetic targets for the tests, the benchmark and the demo: seeded filler with the signature
// texts and the search texts planted where a test wants them. Never the bytes of a real program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A text written over the filler from a 1-based position.
struct Plant {
  std::string text;
  std::int64_t position = 1;
};

struct SampleOptions {
  std::int64_t size = 200 * 1024;
  std::uint64_t seed = 1;
  // Both signature texts, each once at a random place.
  bool plantSignatures = true;
  // How many times each of the three search texts is planted at random places.
  int copiesOfEachRule = 3;
  // Written first, exactly where asked (they may touch or overlap each other); the random ones
  // keep clear of them and of each other.
  std::vector<Plant> plants;
};

// Filler holds none of the first bytes of the five texts, so the texts occur only where they
// were planted (and where planted texts themselves make them). The same options give the same
// bytes. Throws std::invalid_argument when the plants do not fit.
std::string MakeSampleTarget(const SampleOptions& options);

// Writes bytes to a host file, replacing it; throws std::runtime_error on failure.
void WriteHostFile(const std::string& path, const std::string& bytes);
// The whole content of a host file; throws std::runtime_error on failure.
std::string ReadHostFile(const std::string& path);

}  // namespace testsupport
