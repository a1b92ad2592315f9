/*
 * Holds a view, not a copy, of the command line in one file-wide variable, which stays empty until
 * it is set.
 */
#include "process_arguments.h"

namespace qlm::tool {

namespace {
std::span<char* const> kept;
}  // namespace

void keep_process_arguments(int argc, char** argv) {
  kept = std::span<char* const>(argv, static_cast<std::size_t>(argc));
}

std::span<char* const> process_arguments() { return kept; }

}  // namespace qlm::tool
