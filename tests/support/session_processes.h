// The processes of a session as /proc shows them, for harnesses that must see that everything a
// terminal ran has ended.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// What /proc/PID/stat says of a process: its name, state letter, parent and session.
struct ProcessStat {
  std::string name;
  char state = 0;
  int parent = 0;
  int session = 0;
};

inline std::optional<ProcessStat> ReadProcessStat(int pid) {
  // One read(2): a process that ends meanwhile makes it fail (ESRCH), which a stream would throw.
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char buffer[1024];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  if (got <= 0) return std::nullopt;
  const std::string stat(buffer, static_cast<size_t>(got));
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  ProcessStat result;
  result.name = stat.substr(open + 1, close - open - 1);
  int group = 0;
  std::istringstream(stat.substr(close + 1)) >> result.state >> result.parent >> group >>
      result.session;
  return result;
}

inline std::vector<int> AllProcesses() {
  std::vector<int> pids;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      if (const int pid = std::atoi(entry->d_name); pid > 0) pids.push_back(pid);
    }
    closedir(proc);
  }
  return pids;
}

// The processes of a session that have not ended (zombies have).
inline std::vector<int> LiveProcessesOfSession(int session) {
  std::vector<int> live;
  for (int pid : AllProcesses()) {
    const std::optional<ProcessStat> stat = ReadProcessStat(pid);
    if (stat && stat->session == session && stat->state != 'Z') live.push_back(pid);
  }
  return live;
}

inline std::string ProcessName(int pid) {
  const std::optional<ProcessStat> stat = ReadProcessStat(pid);
  return stat ? stat->name : "?";
}

}  // namespace testsupport
