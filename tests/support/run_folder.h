// A fresh folder for one run, and the build's own host on it as the current drive's current
// directory (POSIX, or Windows under Wine), for the tests that stand over every host.
#pragma once

#include <string>

#ifdef _WIN32
#include "platform/files/file_host_windows.h"
#include "tests/support/current_temp_folder_windows.h"
#else
#include "platform/files/file_host_posix.h"
#include "platform/files/host_calls_posix.h"
#include "tests/support/temp_folder.h"
#endif

namespace testsupport {

class RunFolder {
 public:
  std::string Path() const {
#ifdef _WIN32
    return folder_.Path().string();
#else
    return folder_.Path();
#endif
  }
  void Write(const std::string& name, const std::string& bytes) const {
    folder_.Write(name, bytes);
  }
  bool Exists(const std::string& name) const { return folder_.Exists(name); }
  std::string Read(const std::string& name) const { return folder_.Read(name); }
  platform::FileHost& Host() { return host_; }

 private:
#ifdef _WIN32
  testsupport::CurrentTempFolder folder_;  // the current directory before the host starts
  platform::WindowsFileHost host_;
#else
  testsupport::TempFolder folder_;
  platform::PosixHostCalls calls_;
  platform::PosixFileHost host_{calls_, {{'C', folder_.Path()}}};
#endif
};

}  // namespace testsupport
