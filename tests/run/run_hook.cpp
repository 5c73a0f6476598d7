// A preloaded library that lets an end-to-end test change the folder at an exact moment of a run
// of the real fontmend, or fail a close, where neither a key nor a failed call can reach.
//
// FONTMEND_HOOK holds rules separated by ";": CALL:PATHPART@N[+]:ACTION[:ARGUMENT...]. The rule
// fires at the Nth call of CALL (open or close) whose path contains PATHPART, and with "+" at
// every later one too. Actions:
//   remove:NAME        unlink NAME, then make the call
//   write:NAME:TEXT    replace NAME by a file holding TEXT, then make the call
//   fail:ERRNO         open: fail without opening; close: close, then report ERRNO anyway
// Names are relative to the program's working folder (drive C:, which it never leaves).
// Example: FONTMEND_HOOK="open:FONTMEND.TMP@1:write:$FNBOSS.EXE:someone else's"
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rule {
  std::string call;
  std::string pathPart;
  long nth = 0;
  bool andLater = false;
  std::vector<std::string> action;  // the action's name and its arguments
  long seen = 0;
};

std::vector<std::string> Split(const std::string& text, char separator, size_t limit) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (parts.size() + 1 < limit) {
    const size_t end = text.find(separator, start);
    if (end == std::string::npos) break;
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

std::vector<Rule>& Rules() {
  static std::vector<Rule> rules = [] {
    std::vector<Rule> parsed;
    const char* text = std::getenv("FONTMEND_HOOK");
    for (const std::string& item : Split(text ? text : "", ';', 1000)) {
      // CALL:PATHPART@N[+]:ACTION... ; the text of a write may hold ":" itself.
      const size_t at = item.find('@');
      if (at == std::string::npos) continue;
      const std::vector<std::string> head = Split(item.substr(0, at), ':', 2);
      std::vector<std::string> tail = Split(item.substr(at + 1), ':', 4);
      if (head.size() != 2 || tail.size() < 2) continue;
      Rule rule;
      rule.call = head[0];
      rule.pathPart = head[1];
      std::string count = tail[0];
      if (!count.empty() && count.back() == '+') {
        rule.andLater = true;
        count.pop_back();
      }
      rule.nth = std::atol(count.c_str());
      rule.action.assign(tail.begin() + 1, tail.end());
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

int RealOpen(const char* path, int flags, mode_t mode) {
  static auto real = Next<int (*)(const char*, int, ...)>("open");
  return real(path, flags, mode);
}

void WriteWhole(const std::string& name, const std::string& text) {
  const int fd = RealOpen(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  for (size_t done = 0; done < text.size();) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  static auto realClose = Next<int (*)(int)>("close");
  realClose(fd);
}

// Runs the side effects of the rules this call fires; the errno the call is to report, or 0.
int Fire(const char* call, const std::string& path) {
  int error = 0;
  for (Rule& rule : Rules()) {
    if (rule.call != call || path.find(rule.pathPart) == std::string::npos) continue;
    ++rule.seen;
    if (rule.seen != rule.nth && !(rule.andLater && rule.seen > rule.nth)) continue;
    const std::vector<std::string>& action = rule.action;
    if (action[0] == "remove" && action.size() >= 2) {
      unlink(action[1].c_str());
    } else if (action[0] == "write" && action.size() >= 3) {
      WriteWhole(action[1], action[2]);
    } else if (action[0] == "fail" && action.size() >= 2) {
      error = std::atoi(action[1].c_str());
    }
  }
  return error;
}

std::string PathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : std::string();
}

mode_t ModeArgument(int flags, va_list arguments) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  if (const int error = Fire("open", path)) return errno = error, -1;
  return RealOpen(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = ModeArgument(flags, arguments);
  va_end(arguments);
  return open(path, flags, mode);
}

int close(int fd) {
  static auto real = Next<int (*)(int)>("close");
  const int error = Fire("close", PathOfDescriptor(fd));
  const int result = real(fd);
  if (error != 0) return errno = error, -1;
  return result;
}

}  // extern "C"
