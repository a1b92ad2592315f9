// `qlm6610 scan`: which addresses the module's jumpers can set answer a read.
#include "reading_json.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// Tries one byte read at each address in turn. A status of 0 counts as present, and any other
// status as nobody there, so a failed read does not end the scan.
class ScanCommand final : public ToolCommand {
 public:
  const char* name() const override { return "scan"; }
  const char* summary() const override {
    return "list the 7-bit addresses 1 to 31 that answer a read of register byte 0";
  }

  void add_options(CLI::App& command) override { command.add_flag("--json", json_, "one JSON object"); }

  int run(ToolSession& session) override {
    if (const int status = session.connect(); status != kExitOk) return status;
    std::vector<int> found;
    for (int address = kFirstAddress; address <= kLastAddress; ++address) {
      int16_t data = 0;
      // The bus value is the 7-bit address shifted left by one: address 1 is sent as 2 and address
      // 31 as 62.
      const auto bus_address = static_cast<int16_t>(address * 2);
      // The status alone decides; the byte that was read is not used.
      if (session.link().MiscCommand(kMiscByteRead, bus_address, register_byte(kRegFaults), data) == 0)
        found.push_back(address);
    }
    if (json_) {
      session.out().write(json_line(
          {{"type", "scan"}, {"adapter", session.adapter_name()}, {"addresses", found}}));
    } else {
      std::string text;
      for (int address : found) text += std::to_string(address) + "\n";
      session.out().write(text);
    }
    // Finding nothing is reported as trouble, but after the output: with --json the caller still
    // gets an object with an empty address list.
    if (found.empty())
      // (the adapter's name as the backend listed it)
      return session.fail_backend(session.trouble_status(),
                                  "no address from " + std::to_string(kFirstAddress) + " to " +
                                      std::to_string(kLastAddress) + " answers on " + session.adapter_name());
    return kExitOk;
  }

 private:
  bool json_ = false;
};

}  // namespace

std::unique_ptr<ToolCommand> make_scan_command() { return std::make_unique<ScanCommand>(); }

}  // namespace qlm::tool
