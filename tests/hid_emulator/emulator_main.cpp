// hid_bridge_emulator: an emulated CP2112 or MCP2221 on /dev/uhid with
// register-file chips behind it, until SIGTERM or SIGINT. For checking the
// kernel's own bridge drivers with i2c-tools in the VM bench.
//   hid_bridge_emulator --bridge cp2112 --serial EMU1 --chip 0x05 --set 0x05:0x11=0x5a
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cp2112_model.h"
#include "mcp2221_model.h"
#include "uhid_bridge.h"

namespace {

// A signal handler may portably write only such a flag, so the handler sets it and the main loop
// does the rest.
volatile std::sig_atomic_t stop = 0;
void on_signal(int) { stop = 1; }

// "ADDR:REG=VALUE", each in C notation (0x05:0x11=0x5a).
bool parse_preset(const std::string& text, int& address, int& reg, int& value) {
  char tail = 0;
  // The extra %c catches anything after the value: a clean preset converts exactly 3 items, while
  // 0x05:0x11=0x5az converts 4 and is refused. %i also reads a leading 0 as octal, so 010 is 8.
  return std::sscanf(text.c_str(), "%i:%i=%i%c", &address, &reg, &value, &tail) == 3 &&
         address >= 0 && address <= 0x7F && reg >= 0 && reg <= 0xFF && value >= 0 && value <= 0xFF;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"An emulated USB-to-I2C bridge on /dev/uhid"};
  std::string bridge = "cp2112";
  std::string serial = "EMU0001";
  std::vector<int> chips;
  std::vector<std::string> presets;
  // With only these two names let through, the plain else further down can mean just mcp2221.
  app.add_option("--bridge", bridge, "cp2112 or mcp2221")->check(CLI::IsMember({"cp2112", "mcp2221"}));
  app.add_option("--serial", serial, "serial number (HID uniq)");
  app.add_option("--chip", chips, "7-bit address of a register-file chip")->check(CLI::Range(0, 0x7F));
  app.add_option("--set", presets, "preset a register: ADDR:REG=VALUE");
  bool verbose = false;
  app.add_flag("--verbose", verbose, "every report on standard error");
  CLI11_PARSE(app, argc, argv);

  // Declared before the model and the device, so it is destroyed after them; the model works on
  // this bus by reference.
  qlm::emu::ChipBus bus;
  for (const int chip : chips) bus.add_chip(chip);
  for (const std::string& p : presets) {
    int address = 0, reg = 0, value = 0;
    if (!parse_preset(p, address, reg, value)) {
      std::fprintf(stderr, "hid_bridge_emulator: --set wants ADDR:REG=VALUE, got '%s'\n", p.c_str());
      // Exit code 2 marks a malformed preset, 1 a device that could not be plugged.
      return 2;
    }
    // Creates the chip if --chip did not name it and leaves an existing one alone, so several
    // presets for one address add up.
    bus.add_chip(address);
    bus.set_register(address, reg, static_cast<uint8_t>(value));
  }
  std::unique_ptr<qlm::emu::BridgeModel> model;
  if (bridge == "cp2112")
    model = std::make_unique<qlm::emu::Cp2112Model>(bus);
  else
    model = std::make_unique<qlm::emu::Mcp2221Model>(bus);

  // The handlers are in place before the device is plugged, so an early signal still leads to the
  // unplug below.
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  qlm::emu::UhidBridge device(*model, serial);
  device.set_verbose(verbose);
  std::string error;
  if (!device.plug(error)) {
    std::fprintf(stderr, "hid_bridge_emulator: %s\n", error.c_str());
    return 1;
  }
  std::printf("hid_bridge_emulator: %s %s plugged\n", bridge.c_str(), serial.c_str());
  // Redirected output is buffered, so a script waiting for this line would not see it without the
  // flush.
  std::fflush(stdout);
  while (!stop) ::pause();
  device.unplug();
  std::printf("hid_bridge_emulator: %d outputs, %d bus transfers\n", model->outputs(), bus.transfers());
  return 0;
}
