#pragma once
// A jumper box that returns at once and counts what it was asked to show.
#include <string>
#include <string_view>

#include "form1.h"

namespace qlm::reliability {

class CountingPrompt final : public MessagePrompt {
 public:
  void show_message(std::string_view text) override {
    ++shown;
    last.assign(text);
  }
  int shown = 0;
  std::string last;
};

}  // namespace qlm::reliability
