#include "tests/support/sample_target.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tests/support/patch_model.h"

namespace testsupport {

namespace {

// splitmix64: small, fast and the same on every machine, unlike the standard distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::uint64_t Below(std::uint64_t bound) { return bound == 0 ? 0 : Next() % bound; }

 private:
  std::uint64_t state_;
};

// The texts begin with W, V, F, / and C; filler bytes never take those values.
std::array<bool, 256> ExcludedFirstBytes() {
  std::array<bool, 256> excluded{};
  for (const std::string& text : ModelSignatures())
    excluded[static_cast<unsigned char>(text[0])] = true;
  for (const ModelRule& rule : ModelRules())
    excluded[static_cast<unsigned char>(rule.search[0])] = true;
  return excluded;
}

// Runs of text-like bytes (letters, digits, blanks, line ends) and of binary bytes, the way an
// executable mixes code and messages.
std::string Filler(std::int64_t size, Random& random) {
  static const std::array<bool, 256> excluded = ExcludedFirstBytes();
  static const std::string printable =
      "abcdeghijklmnopqrstuvwxyz ABDEGHIJKLMNOPQRSTUXYZ0123456789 .:-_()\r\n";
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  while (static_cast<std::int64_t>(bytes.size()) < size) {
    const std::uint64_t kind = random.Next();
    std::int64_t run = 16 + static_cast<std::int64_t>(random.Below(240));
    run = std::min(run, size - static_cast<std::int64_t>(bytes.size()));
    const bool text = (kind & 1) != 0;
    std::uint64_t bits = 0;
    for (std::int64_t i = 0; i < run; ++i) {
      if (i % 8 == 0) bits = random.Next();
      const unsigned char byte = static_cast<unsigned char>(bits >> (8 * (i % 8)));
      unsigned char value =
          text ? static_cast<unsigned char>(printable[byte % printable.size()]) : byte;
      if (excluded[value]) value ^= 0x80;  // the upper half holds no first byte of a text
      bytes.push_back(static_cast<char>(value));
    }
  }
  return bytes;
}

struct Span {
  std::int64_t first;  // 0-based
  std::int64_t end;    // exclusive
};

// Random places keep this many bytes clear of every other plant, more than any replacement
// reaches past its search text.
constexpr std::int64_t kClearance = 32;

bool Clear(const std::vector<Span>& taken, Span span) {
  return std::none_of(taken.begin(), taken.end(), [&](const Span& other) {
    return span.first < other.end + kClearance && other.first < span.end + kClearance;
  });
}

}  // namespace

std::string MakeSampleTarget(const SampleOptions& options) {
  if (options.size < 0) throw std::invalid_argument("negative sample size");
  Random random(options.seed);
  std::string bytes = Filler(options.size, random);
  std::vector<Span> taken;
  for (const Plant& plant : options.plants) {
    const std::int64_t first = plant.position - 1;
    const std::int64_t end = first + static_cast<std::int64_t>(plant.text.size());
    if (first < 0 || end > options.size) {
      throw std::invalid_argument("plant \"" + plant.text + "\" at " +
                                  std::to_string(plant.position) + " does not fit in " +
                                  std::to_string(options.size) + " bytes");
    }
    std::copy(plant.text.begin(), plant.text.end(), bytes.begin() + first);
    taken.push_back({first, end});
  }

  std::vector<std::string> randomTexts;
  if (options.plantSignatures) randomTexts = ModelSignatures();
  for (int copy = 0; copy < options.copiesOfEachRule; ++copy) {
    for (const ModelRule& rule : ModelRules()) randomTexts.push_back(rule.search);
  }
  for (const std::string& text : randomTexts) {
    const std::int64_t length = static_cast<std::int64_t>(text.size());
    bool placed = false;
    for (int attempt = 0; attempt < 1000 && !placed && options.size >= length; ++attempt) {
      const std::int64_t first = static_cast<std::int64_t>(
          random.Below(static_cast<std::uint64_t>(options.size - length + 1)));
      const Span candidate{first, first + length};
      if (!Clear(taken, candidate)) continue;
      std::copy(text.begin(), text.end(), bytes.begin() + candidate.first);
      taken.push_back(candidate);
      placed = true;
    }
    if (!placed) {
      throw std::invalid_argument("no room for \"" + text + "\" in " +
                                  std::to_string(options.size) + " bytes");
    }
  }
  return bytes;
}

void WriteHostFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path + ": " + std::strerror(errno));
  return bytes;
}

}  // namespace testsupport
