/*
 * Carries SMBus transfers over USB-to-I2C bridges by HID reports, behind the AdapterControl
 * interface. Opening a bridge takes its advisory claim, then the lock on its kernel adapter if it
 * has one, then the port, and last sets up the protocol; a failure at a later step undoes the
 * earlier ones. A transfer checks its arguments, passes ready(), runs on protocol_ and hands the
 * outcome to finish(), which reports problems and notices an unplugged bridge. An unplugged bridge
 * is remembered in gone_, and later calls try to reopen it through check_gone() before doing their
 * own work.
 */
#include "hid_adapter.h"

#include <algorithm>
#include <array>

#include "adapter_error.h"
#include "bridge_list.h"
#include "bridge_notices.h"
#include "bus_health.h"
#include "device_claim.h"
#include "hid_status.h"
#include "kernel_adapter.h"
#include "repeated_problems.h"
#include "transfer_arguments.h"

namespace qlm {

namespace {

using namespace hid;
using Kind = AdapterNotice::Kind;
namespace say = bridge_notices;

// How often a call that sends nothing looks whether the kernel is removing
// the bridge (our lock on its adapter node holds that removal up).
constexpr std::chrono::milliseconds kPresenceInterval{200};

// open_ is set only once a bridge is fully set up, and ready() refuses transfers without it.
// went_away() moves the entry from open_ to gone_, so between calls at most one of the two is set.
class HidAdapter final : public AdapterControl {
 public:
  HidAdapter(HidSettings settings, std::unique_ptr<HidSystem> system)
      : settings_(std::move(settings)),
        system_(std::move(system)),
        clock_(settings_.timing.clock ? settings_.timing.clock
                                      : [] { return std::chrono::steady_clock::now(); }),
        health_(clock_) {}
  ~HidAdapter() override { release(); }

  // Names are joined by commas, so free bridges A and B give count 2 and "A,B". Held bridges are
  // reported only when no bridge is free; otherwise they are just left out. The bridge open here
  // counts as free.
  void ListFreeDevices(int32_t, int32_t& count, std::string& names) override {
    count = 0;
    names.clear();
    const std::vector<BridgeEntry> bridges = list_bridges(*system_, settings_.bridge);
    if (bridges.empty()) explain_empty_list();
    std::vector<const BridgeEntry*> held;
    for (const BridgeEntry& b : bridges) {
      if (!is_free(b)) {
        held.push_back(&b);
        continue;
      }
      if (count++ > 0) names += ',';
      names += b.name;
    }
    if (count == 0)
      for (const BridgeEntry* b : held) tell(say::in_use(*b));
  }

  // Whatever was open is closed first, so a failed call, even for an unknown name, leaves no
  // bridge open.
  int16_t OpenDeviceByName(const std::string& name) override {
    CloseDevices();
    const std::vector<BridgeEntry> bridges = list_bridges(*system_, settings_.bridge);
    const auto named = std::find_if(bridges.begin(), bridges.end(),
                                    [&](const BridgeEntry& b) { return b.name == name; });
    if (named == bridges.end()) {
      tell(say::no_bridge_named(name));
      return kStatusNotFound;
    }
    // The named bridge first; when another program took it since the list
    // was made, the next free one.
    std::vector<const BridgeEntry*> order = {&*named};
    for (const BridgeEntry& b : bridges)
      if (&b != &*named) order.push_back(&b);
    for (const BridgeEntry* b : order) {
      // The named bridge goes straight to open(), whose claim gives the answer anyway; the others
      // are tested first. Only kStatusInUse moves the search on: any other failure is returned at
      // once, so an I/O error on the named bridge does not silently open a different one.
      if (b != &*named && !is_free(*b)) continue;
      const int16_t status = open(*b);
      if (status == 0) return 0;
      if (status != kStatusInUse) return status;
    }
    tell(say::in_use(*named));
    return kStatusInUse;
  }

  void CloseDevices() override {
    problems_.end("until the bridge was closed");
    release();
    // Forgetting the lost bridge stops the search for it: the next transfer gets kStatusNotOpen
    // instead of an AdapterError or a reopened bridge.
    gone_.reset();
  }

  int16_t MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) override {
    if (code == kMiscEepromSupply) return 0;  // the bridges have no EEPROM supply: nothing to send
    // Arguments are judged before ready(), so a bad one returns without looking for a lost bridge
    // or counting against the bus.
    if (const int16_t s = check_byte_transfer(code, reg, data); s != 0) return s;
    uint8_t seven_bit = 0;
    if (const int16_t s = ready(address, seven_bit); s != 0) return s;
    const uint8_t r = static_cast<uint8_t>(reg);
    if (code == kMiscByteWrite) {
      const uint8_t bytes[] = {r, static_cast<uint8_t>(data)};
      return finish(protocol_->write(seven_bit, bytes));
    }
    uint8_t value = 0;
    const int16_t status = finish(protocol_->write_read(seven_bit, std::span(&r, 1), std::span(&value, 1)));
    // The caller's value changes only on success; after a failure `data` still holds what was
    // passed in.
    if (status == 0) data = value;
    return status;
  }

  int16_t SMBusWriteWord(int16_t command, int16_t word, int16_t target) override {
    last_word_write_ = write_word(command, word, target);
    return last_word_write_;
  }

  int16_t SMBusReadWord(int16_t command, int16_t& word, int16_t target) override {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    uint8_t seven_bit = 0;
    if (const int16_t s = ready(target, seven_bit); s != 0) return s;
    const uint8_t c = static_cast<uint8_t>(command);
    std::array<uint8_t, 2> bytes{};
    const int16_t status = finish(protocol_->write_read(seven_bit, std::span(&c, 1), bytes));
    // Bytes 0x34, 0x12 give 0x1234; 0xFF, 0xFF give -1, as the 16 bits are kept and only read as
    // signed.
    if (status == 0) word = static_cast<int16_t>(bytes[0] | bytes[1] << 8);  // SMBus: low byte first
    return status;
  }

  int16_t SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes, int16_t length,
                          int16_t target) override {
    if (const int16_t s = check_block_write(command, length, bytes.size()); s != 0) return s;
    uint8_t seven_bit = 0;
    if (const int16_t s = ready(target, seven_bit); s != 0) return s;
    // On the wire: command, count, data. A length of 3 sends 5 bytes. Copying `length` bytes
    // relies on check_block_write having compared it with bytes.size().
    std::vector<uint8_t> out = {static_cast<uint8_t>(command), static_cast<uint8_t>(length)};
    out.insert(out.end(), bytes.begin(), bytes.begin() + length);
    return finish(protocol_->write(seven_bit, out));
  }

  int16_t SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer, int16_t& length,
                         int16_t target) override {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    uint8_t seven_bit = 0;
    if (const int16_t s = ready(target, seven_bit); s != 0) return s;
    const uint8_t c = static_cast<uint8_t>(command);
    // The count byte and the most a block can hold; the count says how much is real.
    std::array<uint8_t, 1 + kSmbusBlockMax> block{};
    BridgeOutcome out = protocol_->write_read(seven_bit, std::span(&c, 1), block);
    // An impossible count becomes a failed outcome before finish() sees it, so it is reported and
    // recorded like other failures and the copy below cannot run past the block.
    if (out.status == 0 && block[0] > kSmbusBlockMax)
      out = {kStatusBadResponse,
             say::block_too_long(*open_, block[0], kSmbusBlockMax),
             false};
    const int16_t status = finish(std::move(out));
    if (status != 0) return status;
    const std::size_t n = block[0];
    // A buffer that is too small grows to kBlockBufferSize, which must be no less than
    // kSmbusBlockMax for the copy to fit. A larger one keeps its size, and its bytes after the
    // first n are left as they were; only `length` tells how many are real. A count of 0 copies
    // nothing and succeeds.
    if (buffer.size() < n) buffer.resize(kBlockBufferSize);
    std::copy_n(block.begin() + 1, n, buffer.begin());
    length = static_cast<int16_t>(n);
    return 0;
  }

  int16_t PostWriteStatus() override {
    // May throw, or reopen the bridge; after a reopening the answer is kStatusNoWordWrite, because
    // open() resets it.
    check_gone();
    return last_word_write_;
  }

 private:
  void tell(const AdapterNotice& notice) const {
    if (reopening_ && notice.kind == Kind::kDiagnostic) return;  // a bridge still on its way in or out
    if (settings_.notices) settings_.notices(notice);
  }

  void explain_empty_list() {
    // A library that could not be loaded also yields an empty list, so this is asked first, before
    // the --bus value or a missing bridge is blamed.
    if (const std::string why = system_->unavailable(); !why.empty())
      tell(say::no_hid_system(why));
    else if (!settings_.bridge.empty())
      tell(say::no_bridge_matches(settings_.bridge, list_bridges(*system_)));
    else
      tell(say::no_bridges());
  }

  bool is_free(const BridgeEntry& b) const {
    // Our own bridge must not reach the lock test. With open-file-description locks the test would
    // see our claim as someone else's; with per-process locks, closing the file opened for the
    // test would drop our claim.
    if (open_ && b.device.path == open_->device.path) return true;
    if (DeviceClaim::held_elsewhere(b.device.path)) return false;
    const std::optional<std::string> node = KernelAdapter::node_of(b.device.path);
    return !node || !KernelAdapter::held_elsewhere(*node);
  }

  // Returns 0 with open_ set, or a status with nothing held. `b` must not refer to open_ itself,
  // since release() clears that while `b` is still needed for the notices.
  int16_t open(const BridgeEntry& b) {
    std::string error;
    switch (claim_.claim(b.device.path, error)) {
      case DeviceClaim::Result::kClaimed: break;
      case DeviceClaim::Result::kHeldElsewhere: return kStatusInUse;
      case DeviceClaim::Result::kFailed:
        tell(say::cannot_open(b, error));
        return kStatusIoError;
    }
    // Before the first report: a panel on the kernel's adapter of this
    // bridge (the i2c-dev backend) holds this lock while it runs.
    const std::optional<std::string> node = KernelAdapter::node_of(b.device.path);
    if (node) {
      switch (kernel_.lock(*node, error)) {
        case KernelAdapter::Result::kLocked: break;
        case KernelAdapter::Result::kHeldElsewhere:
          release();
          return kStatusInUse;
        case KernelAdapter::Result::kFailed:
          // Only a lock held by someone else stops the opening. When the lock cannot be taken for
          // another reason, the user is told and the bridge is used without it, so kernel_ may
          // stay unlocked while a bridge is open.
          tell(say::opened_without_kernel_lock(error));
          break;
      }
    }
    port_ = system_->open(b.device.path, error);
    if (!port_) {
      release();
      tell(say::cannot_open(b, error));
      return kStatusIoError;
    }
    // The protocol works through a reference to *port_, so the port has to outlive it.
    protocol_ = make_bridge_protocol(b.type.kind, *port_, settings_.timing);
    const BridgeOutcome set_up = protocol_->configure();
    if (set_up.status != 0) {
      release();
      // A failed report alone does not prove the bridge was unplugged; it is called so only if its
      // path has also left the list.
      tell(set_up.port_failed && !listed(b) ? say::unplugged_during_set_up(b) : say::cannot_set_up(b, set_up.problem));
      return set_up.status;
    }
    open_ = b;
    health_.reset();
    last_word_write_ = kStatusNoWordWrite;
    last_presence_check_ = clock_();
    if (node && !warned_kernel_) {
      warned_kernel_ = true;
      tell(say::kernel_also_offers(b, *node));
    }
    return 0;
  }

  // The order matters: the protocol goes before the port it uses, and the port closes before the
  // locks drop, so no other program can claim the bridge while it is still open here. Works on a
  // partly opened bridge too.
  void release() {
    protocol_.reset();
    port_.reset();
    kernel_.unlock();
    claim_.release();
    open_.reset();
  }

  // Validates the bus address value (the 7-bit address shifted left by
  // one); 0 is the general call and is never sent.
  int16_t ready(int16_t address, uint8_t& seven_bit) {
    // Comes before the open_ test because it may set open_ again by reopening the bridge, or
    // throw.
    check_gone();
    if (!open_) return kStatusNotOpen;
    const std::optional<uint8_t> a = seven_bit_address(address);
    int16_t status = a ? 0 : kStatusInvalid;
    if (status == 0 && health_.may_transfer(status)) {
      // A transfer finds an unplugged bridge by itself (its reports fail):
      // no clock reading on this path.
      seven_bit = *a;
      return 0;
    }
    // Reached when the address is invalid or health_ holds the transfer back. No report goes out
    // then that could reveal an unplugged bridge, so its presence is looked up instead.
    check_presence();
    return status;
  }

  // While gone: reopen the same bridge when it is back, else raise.
  void check_gone() {
    if (!gone_) return;
    for (const BridgeEntry& b : list_bridges(*system_, settings_.bridge)) {
      if (!same_bridge(b, *gone_)) continue;
      reopening_ = true;
      // Diagnostics are muted during the attempt, which is repeated on later calls while the
      // bridge stays away. gone_ is kept until an open succeeds, so a failed attempt loses
      // nothing.
      const int16_t status = open(b);
      reopening_ = false;
      if (status != 0) continue;
      tell(say::bridge_back(b));
      gone_.reset();
      return;
    }
    throw AdapterError(gone_->name + " is gone");
  }

  void check_presence() {
    if (!kernel_.locked()) return;  // nothing of ours holds the bridge's removal up
    const auto now = clock_();
    // With the last look at 0 ms, a call at 150 ms returns here and one at 210 ms looks again.
    // open() sets the starting time.
    if (now - last_presence_check_ < kPresenceInterval) return;
    last_presence_check_ = now;
    if (!kernel_.present()) went_away();
  }

  // Needs open_ to be set. It is copied to gone_ before release() clears it, and the notice and
  // the exception then use the copy.
  [[noreturn]] void went_away() {
    problems_.end("until the bridge was unplugged");
    gone_ = open_;
    release();  // at once: an open node holds up the kernel's removal of the bridge
    tell(say::bridge_unplugged(*gone_));
    throw AdapterError(gone_->name + " is gone");
  }

  bool listed(const BridgeEntry& b) {
    const std::vector<BridgeEntry> now = list_bridges(*system_, settings_.bridge);
    return std::any_of(now.begin(), now.end(), [&](const BridgeEntry& e) { return e.device.path == b.device.path; });
  }

  // Tells a silent bridge from an unplugged one: the kernel's view is asked first, then the device
  // list. Needs open_ to be set.
  bool still_there() {
    if (!kernel_.present()) return false;
    const std::vector<BridgeEntry> now = list_bridges(*system_, settings_.bridge);
    return std::any_of(now.begin(), now.end(),
                       [&](const BridgeEntry& b) { return b.device.path == open_->device.path; });
  }

  int16_t finish(BridgeOutcome out) {
    // A failed port counts as unplugged at once. A missing answer may only mean a stuck bridge, so
    // just that status pays for listing the devices.
    if (out.port_failed || (out.status == kStatusNoAnswer && !still_there())) went_away();
    if (!out.problem.empty())
      problems_.occurred(out.condition.empty() ? out.problem : out.condition, out.problem);
    else if (out.status == 0)
      problems_.end("until a transfer succeeded");
    // Notices go out only when the bus state changes, not for every failed transfer in between.
    switch (health_.record(out.status)) {
      case BusHealth::Change::kNone: break;
      case BusHealth::Change::kStuck:
        tell(say::bus_not_responding(*open_));
        break;
      case BusHealth::Change::kRecovered:
        tell(say::bus_responding(*open_));
        break;
    }
    return out.status;
  }

  int16_t write_word(int16_t command, int16_t word, int16_t target) {
    if (const int16_t s = check_command_byte(command); s != 0) return s;
    uint8_t seven_bit = 0;
    if (const int16_t s = ready(target, seven_bit); s != 0) return s;
    // Made unsigned first, so the shift brings in no sign bits: -2 becomes 0xFFFE and is sent as
    // 0xFE, 0xFF.
    const auto w = static_cast<uint16_t>(word);
    const uint8_t bytes[] = {static_cast<uint8_t>(command), static_cast<uint8_t>(w & 0xFF),
                             static_cast<uint8_t>(w >> 8)};
    return finish(protocol_->write(seven_bit, bytes));
  }

  // Members are initialised in this order, which the constructor relies on: clock_ reads
  // settings_, and health_ takes clock_.
  HidSettings settings_;
  std::unique_ptr<HidSystem> system_;
  Clock clock_;
  DeviceClaim claim_;
  KernelAdapter kernel_;
  std::unique_ptr<HidPort> port_;
  std::unique_ptr<BridgeProtocol> protocol_;
  std::optional<BridgeEntry> open_;
  std::optional<BridgeEntry> gone_;
  BusHealth health_;
  // The callback holds `this`, so the adapter must stay at one address for its whole life.
  RepeatedProblems problems_{[this](const std::string& text) { tell({Kind::kDiagnostic, text, {}}); }};
  // Kept for the adapter's life, not per bridge: the user hears of the kernel's adapter once,
  // however often bridges are reopened.
  bool warned_kernel_ = false;
  bool reopening_ = false;
  int16_t last_word_write_ = kStatusNoWordWrite;
  std::chrono::steady_clock::time_point last_presence_check_{};
};

}  // namespace

// Opens nothing. With --bus set, exactly one match is accepted: none, or two bridges sharing a
// serial number, give false and a line in `error`.
bool resolve_bridge(const HidSettings& settings, HidSystem& system, std::string& error) {
  if (settings.bridge.empty()) return true;
  if (const std::string why = system.unavailable(); !why.empty()) {
    error = why;
    return false;
  }
  const std::vector<BridgeEntry> found = list_bridges(system, settings.bridge);
  // A path names one bridge; a serial number that several bridges share names none of them.
  if (found.size() == 1) return true;
  error = found.empty() ? say::no_bridge_matches(settings.bridge, list_bridges(system)).text
                        : say::serial_of_several(settings.bridge, found).text;
  return false;
}

bool resolve_bridge(const HidSettings& settings, std::string& error) {
  // The temporary system lives until the whole expression is done, so the reference stays valid
  // during the call.
  return resolve_bridge(settings, *make_hid_system(), error);
}

std::unique_ptr<AdapterControl> make_hid_adapter(const HidSettings& settings) {
  return make_hid_adapter(settings, make_hid_system());
}

// The adapter takes ownership of `system`. No bridge is opened here; that waits for
// OpenDeviceByName().
std::unique_ptr<AdapterControl> make_hid_adapter(const HidSettings& settings,
                                                 std::unique_ptr<HidSystem> system) {
  return std::make_unique<HidAdapter>(settings, std::move(system));
}

}  // namespace qlm
