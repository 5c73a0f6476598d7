/*
 * Reads the current directory with getcwd, retrying with a doubled buffer while the path does not
 * fit.
 */
#include "platform/start_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string StartFolder() {
  std::string folder(4096, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
  // Cuts off the zero fill behind the path.
  folder.resize(std::strlen(folder.c_str()));
  return folder;
}

}  // namespace platform
