#pragma once
// The program's own command line as main() received it, for a command that
// hands it over to another program unchanged.
#include <span>

namespace qlm::tool {

// From main(), before any command runs; argv must outlive the program's run.
void keep_process_arguments(int argc, char** argv);
// argv[0] .. argv[argc - 1]; empty when never kept.
std::span<char* const> process_arguments();

}  // namespace qlm::tool
