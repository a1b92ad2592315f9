#pragma once
// Whether two paths name one file, by the file itself rather than its name:
// links, `..`, and on Windows another spelling or case of the name all lead to
// the same file. False when either cannot be looked at (does not exist yet).
#include <string>

namespace qlm {

bool same_existing_file(const std::string& a, const std::string& b);

}  // namespace qlm
