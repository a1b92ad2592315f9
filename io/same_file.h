#pragma once
// Whether two paths name one file, by the file itself rather than its name:
// links, `..`, and on Windows another spelling or case of the name all lead to
// the same file. False when either cannot be looked at (does not exist yet).
#include <string>

struct stat;  // <sys/stat.h>

namespace qlm {

bool same_existing_file(const std::string& a, const std::string& b);

// POSIX: whether two looked-at files are one: the same inode on the same
// device (inode numbers are counted per file system).
bool is_same_file(const struct stat& a, const struct stat& b);

// POSIX: whether a regular file is the program's standard output or error,
// which the shell opened for it: such a file is written into (appended to),
// never replaced or emptied.
bool is_standard_stream_file(const struct stat& file);

}  // namespace qlm
