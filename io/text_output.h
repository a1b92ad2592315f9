#pragma once
// A destination for lines of text: the call trace, the measurement log, the
// command-line tool's output. Implementations decide how the bytes travel
// (a plain stream in tests, a file or pipe that must never stall the caller
// in the programs).
#include <string_view>

namespace qlm {

class TextOutput {
 public:
  virtual ~TextOutput() = default;
  // One or more whole lines, each ending in '\n'. They reach the destination
  // whole or not at all: a reader never sees half a line or half a block.
  virtual void write(std::string_view lines) = 0;
};

}  // namespace qlm
