#pragma once
// A TextOutput on a std::ostream: each write() goes out whole and is flushed
// at once. When the stream stops taking text (disk full, ...) the output says
// so once on `warnings` and drops every later line; the program goes on.
#include <iostream>
#include <ostream>
#include <string>
#include <string_view>

#include "text_output.h"

namespace qlm {

class StreamTextOutput final : public TextOutput {
 public:
  // `out` and `warnings` must outlive the output; `failure_notice` is the
  // line said on `warnings`, without its '\n'.
  StreamTextOutput(std::ostream& out, std::string failure_notice, std::ostream& warnings = std::cerr)
      : out_(out), failure_notice_(std::move(failure_notice)), warnings_(warnings) {}

  void write(std::string_view lines) override {
    if (failed_) return;
    out_.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    out_.flush();
    if (out_) return;
    failed_ = true;
    warnings_ << failure_notice_ << std::endl;
  }

 private:
  std::ostream& out_;
  std::string failure_notice_;
  std::ostream& warnings_;
  bool failed_ = false;
};

}  // namespace qlm
