#pragma once
// The main panel over a fake adapter installed as the host's backend, with a
// prompt that records the jumper messages.
#include <sstream>

#include "fake_host_test.h"
#include "form1.h"
#include "recording_prompt.h"

namespace qlm::test {

class PanelTest : public FakeHostTest {
 protected:
  // What the user does on the panel.
  void pick_mode(int position) {
    form.user_select(ControlId::mode_list, 0, position);
    form.mode_list_Click();
  }
  // Entry "n" of the address list, the 7-bit address n.
  void pick_address(int n) {
    form.user_select(ControlId::I2CAddress, 0, n - 1);
    form.I2CAddress_Click();
  }
  void load_and_pick(int mode) {
    form.Form_Load();
    pick_mode(mode);
    fake.calls.clear();
  }
  const ControlModel& controls() const { return form.controls(); }
  const std::string& status_line() const {
    return form.controls().text(ControlId::open_first_free_device_succcess);
  }
  std::size_t byte_reads() const {
    std::size_t n = 0;
    for (const Call& c : fake.calls)
      if (c.op == "MiscCommand" && c.code == kMiscByteRead) ++n;
    return n;
  }
  std::vector<Call> misc_calls(int32_t code) const {
    std::vector<Call> result;
    for (const Call& c : fake.calls)
      if (c.op == "MiscCommand" && c.code == code) result.push_back(c);
    return result;
  }

  RecordingPrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
};

}  // namespace qlm::test
