#pragma once
// A text output whose destination is known only later: a program chooses its
// backend (and checks --bus) before it creates the trace file, so that a bad
// command line leaves no file behind, yet the backend takes its trace output
// when it is chosen. Lines written before the target is set go nowhere.
#include <string_view>

#include "text_output.h"

namespace qlm {

class DeferredOutput final : public TextOutput {
 public:
  void write(std::string_view lines) override {
    if (target_) target_->write(lines);
  }
  // `target` must outlive this output, or be reset first.
  void set_target(TextOutput* target) { target_ = target; }

 private:
  TextOutput* target_ = nullptr;
};

}  // namespace qlm
