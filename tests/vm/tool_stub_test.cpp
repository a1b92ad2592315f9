// The command-line tool against the kernel's i2c-stub, inside the VM bench:
// what i2cset places is what `dump` and `read --json` report, and what `set`
// and `restore` write is what i2cget reads back.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "chip.h"
#include "read_sequence.h"
#include "stub_bus.h"

namespace qlm {
namespace {

using vm::i2cget;
using vm::i2cset;
using vm::stub_bus;
using Json = nlohmann::json;

// A status of -1 stands for a tool that could not be started or did not exit normally, so it can't
// be mistaken for one of the tool's own exit codes.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// The static tool the bench copied in, on the stub's bus by its node unless
// `on_stub` is false.
ToolRun tool(const std::string& args, bool on_stub = true) {
  const char* binary = std::getenv("QLM_VM_TOOL");
  if (!binary) throw std::runtime_error("QLM_VM_TOOL is not set: run inside the VM bench");
  const std::string err_path = "/tmp/tool.err";
  // Standard error goes to a file of its own so that standard output stays pure and can be parsed
  // as JSON or compared exactly.
  const std::string command = std::string(binary) + (on_stub ? " --bus " + stub_bus().node : "") +
                              " " + args + " 2>" + err_path;
  ToolRun run;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  const int status = ::pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after pclose has waited for the child, when the error text is complete. Each run's
  // redirection empties the file first.
  std::ifstream err(err_path);
  run.err.assign(std::istreambuf_iterator<char>(err), {});
  return run;
}

std::string at_chip() { return "--address " + std::to_string(stub_bus().chip); }

// A distinct byte for each register byte of the read cycle.
int placed_value(int register_byte) {
  if (register_byte == 0) return 0x26;  // port 2's fault bit (bit 5), revision 1, id 2
  // Multiplying by an odd number modulo 256 maps different bytes to different results, so a value
  // reported for the wrong register shows up. Byte 18, for example, gives 677 & 0xFF = 0xA5.
  return (register_byte * 37 + 11) & 0xFF;
}

// Returns void because the fatal ASSERT macros can only be used in functions that return nothing.
void place_every_register() {
  for (const ReadStep& step : read_steps())
    ASSERT_TRUE(i2cset(stub_bus().chip, step.register_byte, placed_value(step.register_byte)));
}

// Keying by register byte makes the comparison independent of the order of the entries and of
// fields other than the value.
Json registers_by_byte(const Json& registers) {
  Json by_byte = Json::object();
  for (const Json& r : registers) by_byte[std::to_string(r["byte"].get<int>())] = r["value"];
  return by_byte;
}

TEST(ToolOnTheStub, DumpAndReadReportWhatI2csetPlaced) {
  place_every_register();
  const ToolRun dump = tool(at_chip() + " dump");
  ASSERT_EQ(dump.status, 0) << dump.err;
  const Json snapshot = Json::parse(dump.out);
  EXPECT_EQ(snapshot["address"], stub_bus().chip);
  EXPECT_EQ(snapshot["chip"], Json({{"id", 2}, {"revision", 1}}));
  ASSERT_EQ(snapshot["registers"].size(), static_cast<std::size_t>(kReadsPerCycle));
  // The dump must list the registers in the order of the read cycle, so entries are compared by
  // position and not looked up.
  for (std::size_t i = 0; i < snapshot["registers"].size(); ++i) {
    const Json& r = snapshot["registers"][i];
    EXPECT_EQ(r["byte"], read_steps()[i].register_byte);
    EXPECT_EQ(r["value"], placed_value(r["byte"].get<int>())) << "register byte " << r["byte"];
  }

  const ToolRun read = tool(at_chip() + " read --json");
  ASSERT_EQ(read.status, 0) << read.err;
  const Json reading = Json::parse(read.out);
  EXPECT_EQ(registers_by_byte(reading["registers"]), registers_by_byte(snapshot["registers"]));
  // The function code is the low four bits. Port 3's function is in byte 18, as the restore test
  // shows, so the placed 0xA5 gives code 5.
  const int function = placed_value(register_byte(kRegFunction, 2)) & 0x0F;
  EXPECT_EQ(reading["ports"][2]["function"], std::string(function_texts()[function]));
  // The array counts ports from 0, so index 1 is port 2, whose fault bit was placed in byte 0.
  EXPECT_EQ(reading["ports"][1]["port_fault"], 1);
  EXPECT_EQ(reading["ports"][0]["port_fault"], 0);
  const int low = placed_value(register_byte(kRegVoltageLow, 3));
  const int high = placed_value(register_byte(kRegVoltageLow + 1, 3));
  // Bit 7 of the high byte is the active flag and not part of the number. A high byte of 0x92 with
  // a low byte of 0x34 would give raw 0x1234 = 4660 and active 1.
  EXPECT_EQ(reading["ports"][3]["voltage"]["raw"], (high & 0x7F) * 256 + low);
  EXPECT_EQ(reading["ports"][3]["voltage"]["active"], high >> 7);
}

TEST(ToolOnTheStub, SetWritesWhatI2cgetReadsBack) {
  const int chip = stub_bus().chip;
  // The starting values show that set changes just the named fields. In byte 17 the low four bits
  // go from 1 to 11 and bit 4 is switched on, giving 0x1B; in byte 25 bit 3 joins the existing
  // 0x10, giving 0x18.
  ASSERT_TRUE(i2cset(chip, 17, 0x01));
  ASSERT_TRUE(i2cset(chip, 25, 0x10));
  const ToolRun set = tool(at_chip() +
                           " set port2.function=Current port2.disconnect_disable=1 port2.a_to_d_start=1");
  EXPECT_EQ(set.status, 0) << set.err;
  EXPECT_EQ(set.out, "port2.function=11 (Current)\nport2.disconnect_disable=1\nport2.a_to_d_start=1\n");
  EXPECT_EQ(i2cget(chip, 17), 0x1B);
  EXPECT_EQ(i2cget(chip, 25), 0x18) << "port disable (bit 4) kept";
}

TEST(ToolOnTheStub, RestoreWritesTheSnapshotBackAndDiffAgrees) {
  const int chip = stub_bus().chip;
  place_every_register();
  // These two bytes replace the generated pattern before the dump, so the snapshot holds known
  // fields: function 11 for port 3, and both timer-disable bits set (0x14 is bits 2 and 4).
  ASSERT_TRUE(i2cset(chip, 18, 0x0B));
  ASSERT_TRUE(i2cset(chip, 120, 0x14));
  const std::string file = "/tmp/snapshot.json";
  ASSERT_EQ(tool(at_chip() + " dump --output " + file).status, 0);

  ASSERT_TRUE(i2cset(chip, 18, 0x05));
  ASSERT_TRUE(i2cset(chip, 120, 0x00));
  // No address is passed to diff or restore; the snapshot carries the one that dump recorded.
  const ToolRun differs = tool("diff " + file);
  // Exit status 1 here means that differences were found, and 0 below means none.
  EXPECT_EQ(differs.status, 1) << differs.err;
  EXPECT_EQ(differs.out, "port3.function: 11 (Current) -> 5 (Classification)\n"
                         "global.discovery_timers_disable: 1 -> 0\n"
                         "global.dc_disconnect_timer_disable: 1 -> 0\n");

  const ToolRun restore = tool("restore " + file);
  EXPECT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(i2cget(chip, 18), 0x0B);
  EXPECT_EQ(i2cget(chip, 120), 0x14);
  // A position of 0 requires the output to begin with this line; what follows it is left open.
  EXPECT_EQ(restore.out.find("register 2, port 3 (byte 18): 0x05 -> 0x0b, reads 0x0b\n"), 0u)
      << restore.out;
  const ToolRun same = tool("diff " + file);
  EXPECT_EQ(same.status, 0) << same.out << same.err;
  EXPECT_EQ(same.out, "");
}

TEST(ToolOnTheStub, ListAllShowsTheStubAsNoUsbBusAndScanFindsItsChips) {
  const ToolRun usb_only = tool("list --json", false);
  ASSERT_EQ(usb_only.status, 0) << usb_only.err;
  EXPECT_EQ(Json::parse(usb_only.out)["adapters"], Json::array());
  // The hint goes to standard error, which leaves an empty but valid JSON document on standard
  // output.
  EXPECT_EQ(usb_only.err, "qlm6610: no USB I2C bridge found; --all lists every I2C bus\n");

  for (const char* args : {"list --all --json", "list --json"}) {
    SCOPED_TRACE(args);
    // The run with --all gets no --bus, while the plain list is given the stub's node. Both must
    // report the same single adapter.
    const ToolRun list = tool(args, std::string(args).find("--all") == std::string::npos);
    ASSERT_EQ(list.status, 0) << list.err;
    const Json adapters = Json::parse(list.out)["adapters"];
    ASSERT_EQ(adapters.size(), 1u);
    EXPECT_EQ(adapters[0]["node"], stub_bus().node);
    EXPECT_EQ(adapters[0]["adapter"], "SMBus stub driver");
    EXPECT_EQ(adapters[0]["name"], "i2c-" + std::to_string(stub_bus().number) + " SMBus stub driver");
    EXPECT_EQ(adapters[0]["usb"], false);
  }
  EXPECT_EQ(tool("list --all", false).out, stub_bus().node + " (not USB): SMBus stub driver\n");

  const ToolRun scan = tool("scan --json");
  ASSERT_EQ(scan.status, 0) << scan.err;
  const Json found = Json::parse(scan.out)["addresses"];
  // The low chip lies below 0x08, where i2c-tools refuses to go unless asked, so the scan has to
  // cover that range too.
  for (int chip : {stub_bus().low_chip, stub_bus().chip, stub_bus().word_chip})
    EXPECT_NE(std::find(found.begin(), found.end(), chip), found.end()) << chip;
  EXPECT_EQ(std::find(found.begin(), found.end(), stub_bus().absent), found.end());
}

TEST(ToolOnTheStub, NoChipAtTheAddressIsADeviceFailure) {
  const ToolRun read = tool("--address " + std::to_string(stub_bus().absent) + " read");
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, "");
  // Searching backwards from position 0 is a prefix test, so the message may go on after the
  // address.
  EXPECT_EQ(read.err.rfind("qlm6610: no answer at I2C address " + std::to_string(stub_bus().absent), 0),
            0u)
      << read.err;
}

}  // namespace
}  // namespace qlm
