#pragma once
// The tool's standard output. Each write() has gone out whole when it
// returns, so a pipe sees every reading as it is made. Unlike the trace's
// OutputFile it waits for a slow reader instead of dropping lines: a script
// must never miss a reading or get half a snapshot.
//
// A reader that has gone away (EPIPE: `qlm6610 watch | head`) ends the output
// quietly; any other write error (a full disk) is said once on `err`, and a
// regular file that took part of the failed write is cut back to the end of
// the write before, so that it holds only whole lines (whole CSV rows). Later
// writes are dropped either way, and the command looks at the state to end.
#include <ostream>
#include <string_view>

#include "text_output.h"

namespace qlm::tool {

class LineOutput final : public TextOutput {
 public:
  LineOutput(int fd, std::ostream& err) : fd_(fd), err_(err) {}

  void write(std::string_view lines) override;

  int fd() const { return fd_; }
  bool reader_gone() const { return reader_gone_; }
  bool write_failed() const { return write_failed_; }
  bool usable() const { return !reader_gone_ && !write_failed_; }

 private:
  int fd_;
  std::ostream& err_;
  bool reader_gone_ = false;
  bool write_failed_ = false;
};

}  // namespace qlm::tool
