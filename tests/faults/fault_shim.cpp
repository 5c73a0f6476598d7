// A preloaded library that makes chosen file calls of the real fontmend binary fail, ends or stops
// the process at one of them, or changes the folder just before one, so that the end-to-end tests
// can show what a user sees when the disk, the system or someone else interferes with a step,
// and what is on disk when the process dies.
//
// FONTMEND_FAULTS holds rules separated by commas: CALL[:PATHPART]@N[+]=ACTION fires at the Nth
// call of CALL whose path contains PATHPART (any path when none is given), and with "+" at every
// later one too. Each rule counts its calls on its own, those that another rule fails included.
// CALL is one of pread, pwrite, fsync, unlink, link, renameat2, open, close, fstat, stat, lstat,
// fchmod, fchown, opendir, copy_file_range, ficlonerange (the ioctl; no other ioctl is counted),
// or * for any of them (counted together). A call taken relative to a
// folder counts as its plain form: openat is open, fstatat is stat (lstat with
// AT_SYMLINK_NOFOLLOW, fstat for the descriptor itself with AT_EMPTY_PATH), unlinkat is unlink,
// linkat is link and fdopendir is opendir. The path of a call on a name is the whole path it
// reaches: the name when it is absolute, else the folder's path (the file of the folder's
// descriptor, or the working folder for AT_FDCWD and the plain calls), "/" and the name as given.
// The listing of a folder held open first opens "." in it: that open is counted and logged like
// any other, its path "FOLDER/.", which a rule for a file in the folder never matches. The path
// of link and renameat2 is "FROM\nTO"; that of a call on a descriptor is the descriptor's file
// (for copy_file_range and ficlonerange, the file copied to).
// ACTION is one of:
//   ERRNO            a number or one of the names below: the call fails with it without being
//                    made, except close, which closes (the kernel releases the descriptor of a
//                    failed close too) and then reports it
//   KILL             ends the process with SIGKILL just before the call
//   STOP             stops the process with SIGSTOP just before the call, which is made once the
//                    process is continued (SIGCONT), so that a test can act at an exact moment
//   remove:NAME      unlinks NAME, then makes the call
//   write:NAME:TEXT  replaces NAME by a file holding TEXT, then makes the call
// NAME is a path relative to the program's working folder (drive C:, which it never leaves).
// TEXT runs to the end of the rule: it may hold blanks, ':', '=' and '@', but no comma. The
// library's own changes to the folder are neither counted nor logged. Rules that fire at the
// same call act in their order, and the call fails with the first errno among them. A rule that
// cannot be read ends the process with a message on standard error, so that a mistyped rule
// cannot pass for a run the fault left alone.
// Examples: FONTMEND_FAULTS=pwrite@3=ENOSPC,renameat2:WFNBOSS@1=EIO,close:FONTMEND.TMP@2=EIO
//           FONTMEND_FAULTS=*:/tmp/run-1@17=KILL
//           FONTMEND_FAULTS='open:FONTMEND.TMP@1=write:$FNBOSS.EXE:someone else's'
//
// FONTMEND_FAULTS_LOG names a file to which every intercepted call is appended as one line, the
// call and its path separated by a blank ("pwrite /tmp/run-1/FONTMEND.TMP"), before any rule acts
// on it; a test counts the calls of a clean run there to know every point it can act at.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/fs.h>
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

enum class Action { kFail, kKill, kStop, kRemove, kWrite };

struct Rule {
  std::string call;
  std::string pathPart;
  long nth = 0;
  bool andLater = false;
  Action action = Action::kFail;
  int error = 0;     // kFail: the errno the call reports
  std::string name;  // kRemove, kWrite: the file acted on
  std::string text;  // kWrite: what the file then holds
  long seen = 0;
};

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

int RealOpen(const char* path, int flags, mode_t mode) {
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

int RealClose(int fd) {
  static auto real = Next<int (*)(int)>("close");
  return real(fd);
}

int RealUnlink(const char* path) {
  static auto real = Next<int (*)(const char*)>("unlink");
  return real(path);
}

[[noreturn]] void Unreadable(const std::string& item) {
  std::fprintf(stderr, "fontmend_faults: cannot read the rule \"%s\"\n", item.c_str());
  std::abort();
}

bool KnownCall(const std::string& call) {
  static const char* const kCalls[] = {
      "pread",  "pwrite",  "fsync",           "unlink",       "link",  "renameat2",
      "open",   "close",   "fstat",           "stat",         "lstat", "fchmod",
      "fchown", "opendir", "copy_file_range", "ficlonerange", "*"};
  for (const char* known : kCalls) {
    if (call == known) return true;
  }
  return false;
}

// The errno named by text (a name below or a positive number), or 0 when it names none.
int ErrorNamed(const std::string& text) {
  static const struct {
    const char* name;
    int value;
  } kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},       {"EACCES", EACCES}, {"EROFS", EROFS},
                {"EBUSY", EBUSY},   {"EPERM", EPERM},   {"EDQUOT", EDQUOT}, {"EMFILE", EMFILE},
                {"EINVAL", EINVAL}, {"ENOENT", ENOENT}, {"EEXIST", EEXIST}, {"EXDEV", EXDEV}};
  for (const auto& entry : kNames) {
    if (text == entry.name) return entry.value;
  }
  char* end = nullptr;
  const long number = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && number > 0 && number < 4096 ? static_cast<int>(number)
                                                                      : 0;
}

// Reads ACTION into rule; false when it is none of the actions.
bool ReadAction(const std::string& text, Rule& rule) {
  if (text == "KILL") {
    rule.action = Action::kKill;
  } else if (text == "STOP") {
    rule.action = Action::kStop;
  } else if (text.rfind("remove:", 0) == 0) {
    rule.action = Action::kRemove;
    rule.name = text.substr(7);
  } else if (text.rfind("write:", 0) == 0) {
    const size_t colon = text.find(':', 6);
    if (colon == std::string::npos) return false;
    rule.action = Action::kWrite;
    rule.name = text.substr(6, colon - 6);
    rule.text = text.substr(colon + 1);
  } else {
    rule.action = Action::kFail;
    rule.error = ErrorNamed(text);
    return rule.error != 0;
  }
  return rule.action == Action::kKill || rule.action == Action::kStop || !rule.name.empty();
}

Rule ReadRule(const std::string& item) {
  const size_t at = item.find('@');
  const size_t equals = item.find('=', at);
  if (at == std::string::npos || equals == std::string::npos) Unreadable(item);
  Rule rule;
  const std::string head = item.substr(0, at);
  const size_t colon = head.find(':');
  rule.call = head.substr(0, colon);
  if (colon != std::string::npos) rule.pathPart = head.substr(colon + 1);
  std::string count = item.substr(at + 1, equals - at - 1);
  if (!count.empty() && count.back() == '+') {
    rule.andLater = true;
    count.pop_back();
  }
  char* end = nullptr;
  rule.nth = std::strtol(count.c_str(), &end, 10);
  if (!KnownCall(rule.call) || count.empty() || *end != '\0' || rule.nth < 1 ||
      !ReadAction(item.substr(equals + 1), rule)) {
    Unreadable(item);
  }
  return rule;
}

std::vector<Rule>& Rules() {
  static std::vector<Rule> rules = [] {
    std::vector<Rule> parsed;
    const char* text = std::getenv("FONTMEND_FAULTS");
    const std::string all = text ? text : "";
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find(',', start);
      if (end == std::string::npos) end = all.size();
      const std::string item = all.substr(start, end - start);
      start = end + 1;
      if (!item.empty()) parsed.push_back(ReadRule(item));
    }
    return parsed;
  }();
  return rules;
}

// Appends one line to the log, if one was asked for, with the real calls only.
void Log(const char* call, const std::string& path) {
  static const int log = [] {
    const char* name = std::getenv("FONTMEND_FAULTS_LOG");
    if (name == nullptr || *name == '\0') return -1;
    return RealOpen(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  if (log < 0) return;
  std::string line = std::string(call) + " " + path + "\n";
  // One write per line: O_APPEND keeps the lines whole.
  if (write(log, line.data(), line.size()) < 0) return;
}

// Makes the file name hold text (best effort: a test checks the folder anyway).
void WriteWhole(const std::string& name, const std::string& text) {
  const int fd = RealOpen(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  RealClose(fd);
}

std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

// The path a call on name in folder reaches, as the rules and the log name it.
std::string PathAt(int folder, const char* name) {
  const std::string given = name != nullptr ? name : "";
  if (given.starts_with('/')) return given;
  std::string path;
  if (folder == AT_FDCWD) {
    char working[4096];
    if (getcwd(working, sizeof working) != nullptr) path = working;
  } else {
    path = PathOfDescriptor(folder);
  }
  if (given.empty()) return path;  // AT_EMPTY_PATH: the descriptor itself
  if (path.empty()) return given;  // no folder to tell: the real call fails
  return path.ends_with('/') ? path + given : path + "/" + given;
}

// Whether open takes a mode argument, as the C library decides it (O_TMPFILE holds O_DIRECTORY).
bool TakesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// The call an fstatat with these flags stands for.
const char* StatCallOf(const char* name, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && name != nullptr && *name == '\0') return "fstat";
  return (flags & AT_SYMLINK_NOFOLLOW) != 0 ? "lstat" : "stat";
}

// Acts on the rules that fire at this call; the errno it is to report, or 0 to make it plainly.
// A KILL rule does not return; a STOP rule goes on once the process is continued.
int Planned(const char* call, const std::string& path) {
  Log(call, path);
  int error = 0;
  for (Rule& rule : Rules()) {
    if (rule.call != "*" && rule.call != call) continue;
    if (!rule.pathPart.empty() && path.find(rule.pathPart) == std::string::npos) continue;
    ++rule.seen;
    if (rule.seen != rule.nth && !(rule.andLater && rule.seen > rule.nth)) continue;
    switch (rule.action) {
      case Action::kFail:
        if (error == 0) error = rule.error;
        break;
      case Action::kKill:
        kill(getpid(), SIGKILL);
        for (;;) pause();
      case Action::kStop:
        kill(getpid(), SIGSTOP);
        break;
      case Action::kRemove:
        RealUnlink(rule.name.c_str());
        break;
      case Action::kWrite:
        WriteWhole(rule.name, rule.text);
        break;
    }
  }
  return error;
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
int unlink(const char* path) {
  if (const int error = Planned("unlink", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return RealUnlink(path);
}
int unlinkat(int folder, const char* name, int flags) {
  static auto real = Next<int (*)(int, const char*, int)>("unlinkat");
  if (const int error = Planned("unlink", PathAt(folder, name))) return errno = error, -1;
  return real(folder, name, flags);
}
int link(const char* from, const char* to) {
  static auto real = Next<int (*)(const char*, const char*)>("link");
  if (const int error = Planned("link", PathAt(AT_FDCWD, from) + "\n" + PathAt(AT_FDCWD, to))) {
    return errno = error, -1;
  }
  return real(from, to);
}
int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
  if (const int error = Planned("link", PathAt(fromFolder, from) + "\n" + PathAt(toFolder, to))) {
    return errno = error, -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  static auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  if (const int error =
          Planned("renameat2", PathAt(fromFolder, from) + "\n" + PathAt(toFolder, to))) {
    return errno = error, -1;
  }
  return real(fromFolder, from, toFolder, to, flags);
}
int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (const int error = Planned("open", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return RealOpen(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return open(path, flags, mode);
}
int openat(int folder, const char* name, int flags, ...) {
  static auto real = Next<int (*)(int, const char*, int, ...)>("openat");
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (const int error = Planned("open", PathAt(folder, name))) return errno = error, -1;
  return real(folder, name, flags, mode);
}
int openat64(int folder, const char* name, int flags, ...) {
  mode_t mode = 0;
  if (TakesMode(flags)) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  return openat(folder, name, flags, mode);
}
int close(int fd) {
  if (const int error = Planned("close", PathOfDescriptor(fd))) {
    RealClose(fd);  // a failing close still releases the descriptor, as the kernel does
    return errno = error, -1;
  }
  return RealClose(fd);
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
  if (const int error = Planned("stat", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return real(path, status);
}
int stat64(const char* path, struct stat64* status) {
  static auto real = Next<int (*)(const char*, struct stat64*)>("stat64");
  if (const int error = Planned("stat", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return real(path, status);
}
int lstat(const char* path, struct stat* status) {
  static auto real = Next<int (*)(const char*, struct stat*)>("lstat");
  if (const int error = Planned("lstat", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return real(path, status);
}
int lstat64(const char* path, struct stat64* status) {
  static auto real = Next<int (*)(const char*, struct stat64*)>("lstat64");
  if (const int error = Planned("lstat", PathAt(AT_FDCWD, path))) return errno = error, -1;
  return real(path, status);
}
int fstatat(int folder, const char* name, struct stat* status, int flags) {
  static auto real = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
  if (const int error = Planned(StatCallOf(name, flags), PathAt(folder, name))) {
    return errno = error, -1;
  }
  return real(folder, name, status, flags);
}
int fstatat64(int folder, const char* name, struct stat64* status, int flags) {
  static auto real = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
  if (const int error = Planned(StatCallOf(name, flags), PathAt(folder, name))) {
    return errno = error, -1;
  }
  return real(folder, name, status, flags);
}
int fchmod(int fd, mode_t mode) {
  static auto real = Next<int (*)(int, mode_t)>("fchmod");
  if (const int error = Planned("fchmod", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, mode);
}
int fchown(int fd, uid_t owner, gid_t group) {
  static auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
  if (const int error = Planned("fchown", PathOfDescriptor(fd))) return errno = error, -1;
  return real(fd, owner, group);
}
DIR* opendir(const char* path) {
  static auto real = Next<DIR* (*)(const char*)>("opendir");
  if (const int error = Planned("opendir", PathAt(AT_FDCWD, path))) return errno = error, nullptr;
  return real(path);
}
// A failed fdopendir leaves the descriptor open, as the C library's does.
DIR* fdopendir(int fd) {
  static auto real = Next<DIR* (*)(int)>("fdopendir");
  if (const int error = Planned("opendir", PathOfDescriptor(fd))) return errno = error, nullptr;
  return real(fd);
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t size,
                        unsigned int flags) {
  static auto real =
      Next<ssize_t (*)(int, loff_t*, int, loff_t*, size_t, unsigned int)>("copy_file_range");
  if (const int error = Planned("copy_file_range", PathOfDescriptor(to))) return errno = error, -1;
  return real(from, fromOffset, to, toOffset, size, flags);
}
// Only the clone is planned: the terminal's ioctls pass untouched and uncounted.
int ioctl(int fd, unsigned long request, ...) {
  static auto real = Next<int (*)(int, unsigned long, ...)>("ioctl");
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  if (request == FICLONERANGE) {
    if (const int error = Planned("ficlonerange", PathOfDescriptor(fd))) return errno = error, -1;
  }
  return real(fd, request, argument);
}

}  // extern "C"
