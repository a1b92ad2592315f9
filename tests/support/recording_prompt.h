#pragma once
// A MessagePrompt that records each message and, at the moment it shows, runs
// a probe, so a test can see what the panel looked like while the box was open.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "form1.h"

namespace qlm::test {

class RecordingPrompt final : public MessagePrompt {
 public:
  void show_message(std::string_view text) override {
    messages.emplace_back(text);
    if (on_show) on_show(text);
  }

  std::vector<std::string> messages;
  std::function<void(std::string_view)> on_show;
};

}  // namespace qlm::test
