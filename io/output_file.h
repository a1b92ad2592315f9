#pragma once
// A trace, log or tool output written to a file, pipe or terminal without ever
// making the caller wait: write() only appends to a bounded buffer that a
// writer thread drains.
//
// - A reader too slow to keep up: whole writes are dropped once the buffer is
//   full, until it has drained to half; then the count is said once.
// - A reader that goes away (EPIPE) or a write error (ENOSPC, EIO): said once,
//   the output ends, the program goes on.
// - Each write() reaches the destination whole or not at all: drops take whole
//   writes, and a regular file cut short by an error is truncated back to the
//   end of the last write that reached it whole, keeping every one before.
// - close() (also run by the destructor) drains what is buffered, waiting at
//   most `close_wait`; what is left then is counted as dropped.
//
// Problems are told to `report`, one message each, always on a thread calling
// write() or close(), never on the writer thread: a window can show them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output_target.h"
#include "text_output.h"

namespace qlm {

// One message without the program's name, e.g. "the trace reader has gone
// away; the trace stops here".
using OutputProblemReport = std::function<void(const std::string& message)>;

struct OutputFileOptions {
  std::string name = "output";         // what the messages call it: "trace", "log"
  std::size_t buffer_bytes = 1 << 20;  // about five minutes of a busy trace
  std::chrono::milliseconds close_wait{1000};
};

class OutputFile final : public TextOutput {
 public:
  // Opens `path` (rules in output_target.h); nullptr with `error` set when refused.
  static std::unique_ptr<OutputFile> open(const std::string& path, std::string& error,
                                          OutputProblemReport report,
                                          OutputFileOptions options = {});
  ~OutputFile() override;
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  void write(std::string_view lines) override;
  // Later writes are ignored. Safe to call more than once.
  void close();

  OutputKind kind() const;
  // Lines dropped so far because the destination was too slow.
  std::uint64_t dropped_lines() const;

  struct State;

 private:
  OutputFile(OutputTarget target, OutputProblemReport report, OutputFileOptions options);
  std::unique_ptr<State> state_;
};

}  // namespace qlm
