/*
 * Runs this same executable a second time as a child process and turns the child's summary line
 * back into numbers. The parent half builds the shell command and scans the captured output; the
 * child half opens adapter links of its own and prints the line. The print format in one and the
 * scan format in the other must therefore change together.
 */
#include "second_program.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "hid_adapter.h"
#include "linux_i2c_adapter.h"

namespace qlm::vm {

SecondProgramView run_second_program(const std::string& serial, const std::string& name,
                                      const std::string& i2c_node) {
  SecondProgramView view;
  std::error_code ec;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec) return view;
  const std::string command = self + " --second-program '" + serial + "' '" + name + "' '" +
                              i2c_node + "' 2>&1";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return view;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) view.output += buf;
  // A zero exit status is not enough: the scan below must also fill all three numbers, or ran goes
  // back to false.
  view.ran = ::pclose(p) == 0;
  // Searched for, not expected at the start, because notices and standard error share the same
  // stream.
  const std::size_t at = view.output.find("second program:");
  if (at == std::string::npos ||
      std::sscanf(view.output.c_str() + at, "second program: hid_free=%d hid_open=%d i2c_open=%d",
                  &view.hid_free, &view.hid_open, &view.i2c_open) != 3)
    view.ran = false;
  return view;
}

int second_program_main(const std::string& serial, const std::string& name, const std::string& i2c_node) {
  HidSettings settings;
  settings.bridge = serial;
  settings.notices = [](const AdapterNotice& n) { std::printf("notice: %s\n", n.text.c_str()); };
  int hid_free = 0, hid_open = 0, i2c_open = 0;
  {
    auto link = make_hid_adapter(settings);
    std::string names;
    link->ListFreeDevices(1, hid_free, names);
    hid_open = link->OpenDeviceByName(name);
  }
  // With an empty node this part is skipped and i2c_open keeps its initial 0.
  if (!i2c_node.empty()) {
    LinuxI2cSettings s;
    s.bus = i2c_node;
    std::string error;
    if (!resolve_bus(s, error)) {
      std::printf("%s\n", error.c_str());
      return 1;
    }
    // The name the i2c-dev backend knows the bus by, whether it lists it as free or not.
    const std::string bus = i2c_node.substr(i2c_node.rfind('/') + 1);
    std::ifstream name_file("/sys/class/i2c-dev/" + bus + "/name");
    std::string adapter;
    std::getline(name_file, adapter);
    auto link = make_linux_i2c_adapter(s);
    i2c_open = link->OpenDeviceByName(bus + " " + adapter);
  }
  std::printf("second program: hid_free=%d hid_open=%d i2c_open=%d\n", hid_free, hid_open, i2c_open);
  return 0;
}

}  // namespace qlm::vm
