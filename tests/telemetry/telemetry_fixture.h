#pragma once
// The panel over a fake adapter (tests/support), loaded, with an output that
// keeps every write apart, and helpers for what the user does.
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fake_host_test.h"
#include "form1.h"
#include "recording_prompt.h"
#include "text_output.h"

namespace qlm::test {

// Every write, as it came.
class RecordingOutput final : public TextOutput {
 public:
  void write(std::string_view lines) override { writes.emplace_back(lines); }
  std::vector<std::string> writes;
};

// Lines of a text, without their "\n".
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// Fields of one log line; the panel's texts hold no comma or quote.
inline std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t end; (end = line.find(',', start)) != std::string::npos; start = end + 1)
    fields.push_back(line.substr(start, end - start));
  fields.push_back(line.substr(start));
  return fields;
}

class LoadedPanelTest : public FakeHostTest {
 protected:
  void SetUp() override {
    FakeHostTest::SetUp();
    form.Form_Load();
  }
  void pick_mode(int position) {
    form.user_select(ControlId::mode_list, 0, position);
    form.mode_list_Click();
  }
  void read() { form.read_from_device_register_0_Click(); }

  RecordingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
};

}  // namespace qlm::test
