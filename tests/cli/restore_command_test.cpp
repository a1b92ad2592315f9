// `restore` against a chip of the test's making: one that does not hold what
// it is written, and snapshots that differ from the chip only in bits a
// restore never sends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "chip.h"
#include "fake_adapter.h"
#include "forwarding_adapter.h"
#include "line_output.h"
#include "read_sequence.h"
#include "snapshot.h"
#include "tool_command_line.h"
#include "tool_session.h"

namespace qlm::tool {
namespace {

// A register file whose writes land, except for bits it is told to hold.
class Chip : public test::FakeAdapter {
 public:
  std::map<int16_t, int> stuck_bits;  // by register byte: bits a write does not change
  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code != kMiscByteWrite) return FakeAdapter::MiscCommand(code, address, reg, data);
    calls.push_back({"MiscCommand", code, address, reg, data});
    const int stuck = stuck_bits.count(reg) ? stuck_bits[reg] : 0;
    registers[reg] = static_cast<int16_t>((registers[reg] & stuck) | (data & ~stuck & 0xFF));
    return 0;
  }
  std::vector<std::pair<int16_t, int16_t>> writes() const {
    std::vector<std::pair<int16_t, int16_t>> w;
    for (const test::Call& c : calls_of("MiscCommand"))
      if (c.code == kMiscByteWrite) w.push_back({c.reg, c.data});
    return w;
  }
};

struct Outcome {
  int status;
  std::string out, err;
};

class RestoreCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    chip.registers[0] = 0x06;  // chip id 2, revision 1
    chip.registers[16] = 0x01;  // port 1: "Discovery 1"
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // A snapshot of what the chip holds now, with `changes` made to its bytes.
  std::string snapshot_file(const std::map<int, int>& changes) {
    Snapshot s;
    s.address = 1;
    s.chip_id = 2;
    s.chip_revision = 1;
    const auto steps = read_steps();
    for (int i = 0; i < kReadsPerCycle; ++i) {
      const int16_t byte = steps[i].register_byte;
      s.values[i] = static_cast<uint8_t>(changes.count(byte) ? changes.at(byte) : chip.registers[byte]);
    }
    const std::string path = dir_ + "/board.json";
    std::ofstream(path) << snapshot_text(s);
    return path;
  }

  Outcome restore(const std::vector<std::string>& args) {
    ToolCommandLine line;
    std::vector<std::string> all{"restore"};
    all.insert(all.end(), args.begin(), args.end());
    EXPECT_EQ(line.parse(all), "");
    std::FILE* out_file = std::tmpfile();
    std::ostringstream err;
    LineOutput out(::fileno(out_file), err);
    int status = -1;
    {
      ToolSession session(line.global(), out, err);
      session.use_backend([this] { return std::make_unique<test::ForwardingAdapter>(chip); });
      status = line.command()->run(session);
    }
    std::string text;
    std::rewind(out_file);
    for (int c; (c = std::fgetc(out_file)) != EOF;) text += static_cast<char>(c);
    std::fclose(out_file);
    return {status, text, err.str()};
  }

  Chip chip;

 private:
  std::string dir_ = [] {
    char pattern[] = "/tmp/qlm_restore_XXXXXX";
    return std::string(::mkdtemp(pattern));
  }();
};

TEST_F(RestoreCommand, AChipThatReadsBackOtherThanWrittenIsExitStatus1) {
  struct Case {
    const char* name;
    std::map<int16_t, int> stuck;
    int status;
    std::string out, err;
  };
  const std::vector<Case> cases{
      {"the chip holds it", {}, 0,
       "register 3, port 2 (byte 25): 0x00 -> 0x10, reads 0x10\n  port2.port_disable: 0 -> 1\n", ""},
      {"the port-disable bit stays 0", {{25, 0x10}}, 1,
       "register 3, port 2 (byte 25): 0x00 -> 0x10, reads 0x00 (not what was written)\n"
       "  port2.port_disable: 0 -> 1\n",
       "qlm6610: 1 of 1 registers read back other than written\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.registers[25] = 0;
    chip.calls.clear();
    chip.stuck_bits = c.stuck;
    const Outcome run = restore({snapshot_file({{25, 0x10}})});
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(chip.writes(), (std::vector<std::pair<int16_t, int16_t>>{{25, 0x10}}));
  }
}

// Bits a restore never sends: the software reset (it clears itself), and the
// bits of the control registers that no field writes.
TEST_F(RestoreCommand, ASnapshotThatDiffersOnlyInBitsNeverSentHasNothingToWrite) {
  struct Case {
    const char* name;
    std::map<int, int> changes;
  };
  const std::vector<Case> cases{
      {"the software reset", {{8, 0x01}}},
      {"bits 7..6 of register 1", {{8, 0xC0}}},
      {"bits 7..6 of register 2", {{16, 0xC1}}},
      {"bits 7..5 and 0 of register 3", {{27, 0xE1}}},
      {"bits 7 and 0 of register 15", {{120, 0x81}}},
      {"all of them at once", {{8, 0xC1}, {16, 0xC1}, {24, 0xE1}, {120, 0x81}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.calls.clear();
    for (const bool dry_run : {false, true}) {
      std::vector<std::string> args{snapshot_file(c.changes)};
      if (dry_run) args.push_back("--dry-run");
      const Outcome run = restore(args);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.out, "nothing to write: the chip holds the snapshot's settings\n");
      EXPECT_EQ(run.err, "");
    }
    EXPECT_TRUE(chip.writes().empty());
  }
  // One writable bit more, and there is something to write.
  const Outcome run = restore({snapshot_file({{8, 0xC1 | 0x02}}), "--dry-run"});
  EXPECT_EQ(run.out, "register 1 (byte 8): 0x00 -> 0x02 (not sent)\n  global.all_ports_disable: 0 -> 1\n");
}

// The other way round: the chip holds bits that no field writes, the
// snapshot has them clear. They are not compared, and never written.
TEST_F(RestoreCommand, AChipThatHoldsBitsNoFieldWritesHasNothingToWrite) {
  chip.registers[8] = 0xC0;
  chip.stuck_bits = {{8, 0xC0}};
  const std::string snapshot = snapshot_file({{8, 0x00}});
  const Outcome same = restore({snapshot});
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(same.out, "nothing to write: the chip holds the snapshot's settings\n");
  EXPECT_TRUE(chip.writes().empty());
  // With a field to change, the write leaves them out and the read-back
  // that shows them is what was written.
  const Outcome changed = restore({snapshot_file({{8, 0x02}})});
  EXPECT_EQ(changed.status, 0) << changed.err;
  EXPECT_EQ(changed.out,
            "register 1 (byte 8): 0xc0 -> 0x02, reads 0xc2\n  global.all_ports_disable: 0 -> 1\n");
  EXPECT_EQ(chip.writes(), (std::vector<std::pair<int16_t, int16_t>>{{8, 0x02}}));
}

}  // namespace
}  // namespace qlm::tool
