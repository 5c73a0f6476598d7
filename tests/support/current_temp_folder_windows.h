// A fresh folder with an 8.3 name under the temporary folder, made the current directory while
// a Windows test runs (the file services take the current directories when they start); removed
// with everything in it, read-only files included.
#pragma once

#include <windows.h>

#include <cctype>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/wide_text_windows.h"

namespace testsupport {

class CurrentTempFolder {
 public:
  CurrentTempFolder() {
    // Tests run in parallel, each in a process of its own.
    wchar_t name[16];
    swprintf(name, 16, L"FM%06lX", GetCurrentProcessId() & 0xFFFFFF);
    path_ = std::filesystem::temp_directory_path() / name;
    if (!std::filesystem::create_directory(path_)) {
      throw std::runtime_error("a stale " + path_.string());
    }
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~CurrentTempFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::filesystem::remove_all(path_, ignored);
  }
  CurrentTempFolder(const CurrentTempFolder&) = delete;
  CurrentTempFolder& operator=(const CurrentTempFolder&) = delete;

  std::filesystem::path Path(const std::string& name = "") const {
    return name.empty() ? path_ : (path_ / std::filesystem::u8path(name)).make_preferred();
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }
  bool Move(const std::string& from, const std::string& to) const {
    return MoveFileExW(Path(from).c_str(), Path(to).c_str(), 0) != 0;
  }
  void MakeReadOnly(const std::string& name) const {
    SetFileAttributesW(Path(name).c_str(), FILE_ATTRIBUTE_READONLY);
  }
  // The volume's short name of a path, in upper case as DOS names it ("C:\USERS\ROOT\...").
  static std::string DosPathOf(const std::filesystem::path& path) {
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(path.c_str(), shortPath, MAX_PATH);
    std::string text = platform::Narrow(std::wstring(shortPath, length));
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  std::string DosPath() const { return DosPathOf(path_); }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

}  // namespace testsupport
