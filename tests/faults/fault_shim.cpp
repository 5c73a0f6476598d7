// A preloaded library that makes chosen file calls of the real fontmend binary fail, or ends the
// process abruptly at one of them, so that the end-to-end tests can show what a user sees when
// the disk or the system refuses a step, and what is on disk when the process dies.
//
// FONTMEND_FAULTS holds rules separated by commas: CALL[:PATHPART]@N=ACTION acts at the Nth call
// of CALL (counted among the calls whose path contains PATHPART, when one is given); @N+ acts at
// the Nth and every later one. CALL is one of pread, pwrite, fsync, ftruncate, unlink, link,
// renameat2, open, close, fstat, stat, opendir, or * for any of them (counted together). ACTION
// is an errno (a number or one of the names below), with which the call fails without being
// made; KILL, which ends the process with SIGKILL just before the call is made; or STOP, which
// stops it with SIGSTOP just before the call, made once the process is continued (SIGCONT), so
// that a test can act at an exact moment.
// Examples: FONTMEND_FAULTS=pwrite@3=ENOSPC,renameat2:WFNBOSS@1=EIO
//           FONTMEND_FAULTS=*:/tmp/run-1@17=KILL
//
// FONTMEND_FAULTS_LOG names a file to which every intercepted call is appended as one line, the
// call and its path separated by a blank ("pwrite /tmp/run-1/FONTMEND.TMP"), before any rule acts
// on it; a test counts the calls of a clean run there to know every point it can act at.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The actions that are not errno values.
constexpr int kKill = -1;  // ends the process instead of failing the call
constexpr int kStop = -2;  // stops the process, then makes the call

struct Rule {
  std::string call;
  std::string pathPart;
  long nth = 0;
  bool andLater = false;
  int action = 0;  // an errno, or kKill
  long seen = 0;
};

int ActionNamed(const std::string& name) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EROFS", EROFS},
                {"EBUSY", EBUSY},   {"EPERM", EPERM},   {"EDQUOT", EDQUOT}, {"EMFILE", EMFILE},
                {"EINVAL", EINVAL}, {"ENOENT", ENOENT}, {"EEXIST", EEXIST}, {"EXDEV", EXDEV},
                {"KILL", kKill},    {"STOP", kStop}};
  for (const auto& entry : kNames) {
    if (name == entry.name) return entry.value;
  }
  return std::atoi(name.c_str());
}

std::vector<Rule>& Rules() {
  static std::vector<Rule> rules = [] {
    std::vector<Rule> parsed;
    const char* text = std::getenv("FONTMEND_FAULTS");
    std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find(',', start);
      if (end == std::string::npos) end = all.size();
      const std::string item = all.substr(start, end - start);
      start = end + 1;
      const size_t at = item.find('@');
      const size_t equals = item.find('=', at);
      if (at == std::string::npos || equals == std::string::npos) continue;
      Rule rule;
      std::string head = item.substr(0, at);
      const size_t colon = head.find(':');
      rule.call = head.substr(0, colon);
      if (colon != std::string::npos) rule.pathPart = head.substr(colon + 1);
      std::string count = item.substr(at + 1, equals - at - 1);
      if (!count.empty() && count.back() == '+') {
        rule.andLater = true;
        count.pop_back();
      }
      rule.nth = std::atol(count.c_str());
      rule.action = ActionNamed(item.substr(equals + 1));
      parsed.push_back(rule);
    }
    return parsed;
  }();
  return rules;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Appends one line to the log, if one was asked for, with the real calls only.
void Log(const char* call, const std::string& path) {
  static const int log = [] {
    const char* name = std::getenv("FONTMEND_FAULTS_LOG");
    if (name == nullptr || *name == '\0') return -1;
    static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    return realOpen(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  if (log < 0) return;
  std::string line = std::string(call) + " " + path + "\n";
  // One write per line: O_APPEND keeps the lines whole.
  if (write(log, line.data(), line.size()) < 0) return;
}

std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The errno this call is to fail with, or 0 to make it. A KILL rule does not return; a STOP
// rule returns once the process is continued.
int Planned(const char* call, const std::string& path) {
  Log(call, path);
  for (Rule& rule : Rules()) {
    if (rule.call != "*" && rule.call != call) continue;
    if (!rule.pathPart.empty() && path.find(rule.pathPart) == std::string::npos) continue;
    ++rule.seen;
    if (rule.seen != rule.nth && !(rule.andLater && rule.seen > rule.nth)) continue;
    if (rule.action == kKill) {
      kill(getpid(), SIGKILL);
      for (;;) pause();
    }
    if (rule.action == kStop) {
      kill(getpid(), SIGSTOP);
      continue;
    }
    return rule.action;
  }
  return 0;
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  if (const int error = Planned("pwrite", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, data, size, offset);
}
ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  return pwrite(fd, data, size, offset);
}
ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  static auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
  if (const int error = Planned("pread", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, data, size, offset);
}
ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  return pread(fd, data, size, offset);
}
int fsync(int fd) {
  static auto real = Next<int (*)(int)>("fsync");
  if (const int error = Planned("fsync", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd);
}
int ftruncate(int fd, off_t length) {
  static auto real = Next<int (*)(int, off_t)>("ftruncate");
  if (const int error = Planned("ftruncate", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, length);
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }
int unlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  if (const int error = Planned("unlink", path)) return errno = error, -1;
  return real(path);
}
int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if (const int error = Planned("link", std::string(from) + "\n" + to)) return errno = error, -1;
  return real(from, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (const int error = Planned("renameat2", std::string(from) + "\n" + to)) {
    return errno = error, -1;
  }
  return real(fromDir, from, toDir, to, flags);
}
int open(const char* path, int flags, ...) {
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (const int error = Planned("open", path)) return errno = error, -1;
  return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return open(path, flags, mode);
}
int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  if (const int error = Planned("close", PathOfDescriptor(fd))) {
    real(fd);  // a failing close still releases the descriptor, as the kernel does
    return errno = error, -1;
  }
  return real(fd);
}
int fstat(int fd, struct stat* status) {
  static auto real = Next<int (*)(int, struct stat*)>("fstat");
  if (const int error = Planned("fstat", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, status);
}
int fstat64(int fd, struct stat64* status) {
  static auto real = Next<int (*)(int, struct stat64*)>("fstat64");
  if (const int error = Planned("fstat", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, status);
}
int stat(const char* path, struct stat* status) {
  static auto real = Next<int (*)(const char*, struct stat*)>("stat");
  if (const int error = Planned("stat", path)) return errno = error, -1;
  return real(path, status);
}
int stat64(const char* path, struct stat64* status) {
  static auto real = Next<int (*)(const char*, struct stat64*)>("stat64");
  if (const int error = Planned("stat", path)) return errno = error, -1;
  return real(path, status);
}
DIR* opendir(const char* path) {
  static auto real = Next<DIR* (*)(const char*)>("opendir");
  if (const int error = Planned("opendir", path)) return errno = error, nullptr;
  return real(path);
}

}  // extern "C"
