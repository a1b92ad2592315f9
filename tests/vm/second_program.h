#pragma once
// A second program on the same bridge: this test binary run again in the
// second-program mode, with a HID backend and an i2c-dev backend of its own.
#include <string>

namespace qlm::vm {

struct SecondProgramView {
  bool ran = false;
  int hid_free = -1;   // bridges its HID backend lists as free
  int hid_open = -1;   // status of opening the bridge by name
  int i2c_open = -1;   // status of opening the kernel's adapter node (0 when none was named)
  std::string output;
};

// Runs the second program and reads what it saw.
SecondProgramView run_second_program(const std::string& serial, const std::string& name,
                                      const std::string& i2c_node);

// The second program's own part: prints one line and returns the exit code.
int second_program_main(const std::string& serial, const std::string& name, const std::string& i2c_node);

}  // namespace qlm::vm
