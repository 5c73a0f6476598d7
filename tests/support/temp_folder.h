// A fresh folder for a test, a benchmark or a measurement, removed with everything in it when the
// object goes, and small helpers to make and read files there.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

namespace testsupport {

// The folder of the benchmarks' targets: a disk, where a flush means what it says.
inline const std::string kDiskTempFolder = "/var/tmp";

class TempFolder {
 public:
  // Made under the system's temporary folder (TMPDIR, else /tmp), or under `under` when given;
  // throws std::runtime_error when it cannot be made.
  explicit TempFolder(const std::string& under = "") {
    std::string pattern =
        (under.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(under)) /
        "fontmend-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a folder " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
  }
  // A folder the test took the owner's rights from is given them back, so that it goes too.
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The host path of a name relative to the folder.
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Writes a file (its folders made first) with the given bytes.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path path = *this / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
  void MakeFolder(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  // The bytes of a file, or "<missing>" when there is none.
  std::string Read(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& relative) const {
    return std::filesystem::exists(std::filesystem::symlink_status(*this / relative));
  }
  // Sets the DOS read-only attribute: the owner's write bit taken away.
  void MakeReadOnly(const std::string& relative) const { chmod((*this / relative).c_str(), 0444); }
  // The names in the folder (or one below it), sorted, for comparing a whole folder at once.
  std::string Listing(const std::string& relative = "") const {
    std::set<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(relative.empty() ? path_ : *this / relative)) {
      names.insert(entry.path().filename().string());
    }
    std::string out;
    for (const std::string& name : names) out += (out.empty() ? "" : " ") + name;
    return out;
  }

 private:
  std::string path_;
};

}  // namespace testsupport
