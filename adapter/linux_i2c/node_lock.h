#pragma once
// The lock that marks an i2c-dev node as taken: an exclusive flock held for as
// long as the node is open. Listing asks the kernel's lock table instead of
// trying the lock, so that a listing never makes another program's open fail.
#include <string>

namespace qlm {

// Takes the node's lock without waiting; 0 or an errno (EWOULDBLOCK: taken).
int lock_node(int fd);

// True when some open file holds a flock on `node` (from /proc/locks, or
// `locks_table`). A table that cannot be read tells nothing: false.
bool node_locked(const std::string& node, const std::string& locks_table = "/proc/locks");

}  // namespace qlm
