/*
 * Locks an open node through its descriptor, and detects such a lock from outside by finding the
 * node's device and inode in the kernel's lock table.
 */
#include "node_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qlm {

int lock_node(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno; }

bool node_locked(const std::string& node, const std::string& locks_table) {
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return false;
  // Lines read "1: FLOCK  ADVISORY  WRITE 1234 00:2d:5678 0 EOF"; a waiter's
  // line has "->" after the number and holds nothing.
  std::ifstream table(locks_table);
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, kind, advisory, mode, pid, file;
    // In a waiter's line "->" lands in `kind`, so the FLOCK test skips it.
    if (!(fields >> id >> kind >> advisory >> mode >> pid >> file) || kind != "FLOCK") continue;
    unsigned major_number = 0, minor_number = 0;
    uintmax_t inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%ju", &major_number, &minor_number, &inode) != 3) continue;
    // The device is the file system holding the node (st_dev), in hex, and the inode is decimal:
    // "00:2d:5678" reads as 0, 45 and 5678.
    if (major_number == major(st.st_dev) && minor_number == minor(st.st_dev) && inode == st.st_ino)
      return true;
  }
  return false;
}

}  // namespace qlm
