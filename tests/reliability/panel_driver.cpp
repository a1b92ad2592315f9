/*
 * Drives the panel with randomly drawn user and fault events and checks each outcome against a
 * model of the rules kept apart from the form. A session runs open_session, then step repeatedly,
 * then close_session; the recording adapter fills log_ with the calls that the checks judge. The
 * events alone move the model (last_mode_, expected_flag_, expected_bus_), never what the form
 * shows afterwards. The first broken rule is kept by fail and ends the run. A jumper box may bring
 * ticks into the middle of a mode pick, and these are checked on the spot.
 */
#include "panel_driver.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "adapter_host.h"
#include "control_id.h"
#include "chip.h"
#include "direct_front_end.h"
#include "read_cycle.h"
#include "register_writes.h"

namespace qlm::reliability {

namespace {

using C = ControlId;

// note drops the oldest line beyond this many, so the history of a long run shows what came just
// before its end.
constexpr std::size_t kHistoryLength = 40;

// The enabling rules, as the user's manual states them: "Auto" disables all of
// these, "Semi-Auto" enables the writable ones, "Power Management" all.
constexpr C kWritableSingles[] = {
    C::write_to_register_01, C::tsd_fault,    C::ac_high,          C::ac_low,
    C::uv_ov_faults_disable, C::all_channels_disable, C::software_reset,
    C::write_to_register_1111, C::tsd_test,   C::discovery_halt,   C::discovery_timers_disable,
    C::por_disable,          C::dc_disconnect_timer_disable, C::ted_timer_disable,
};
constexpr C kWritablePerPort[] = {
    C::write_to_register_10, C::discovery_fault_disable, C::disconnect_disable,
    C::write_to_register_11, C::port_enable,  C::a_to_d_start,     C::a_to_d_abort,
    C::class_power_limit_enable,
};
// Only mode 2 enables these. Before any mode is picked, check_enabling wants the three labels
// enabled but the function list disabled.
constexpr C kManagedPerPort[] = {
    C::function_combo_box, C::decivolts_legacy, C::milliamps_classification, C::degrees_c,
};
// These two tables are what a check-box event draws from. The drawn number is a place in them, so
// changing their order changes what a given seed does.
constexpr C kCheckBoxSingles[] = {
    C::tsd_fault, C::ac_high, C::ac_low, C::uv_ov_faults_disable, C::all_channels_disable,
    C::software_reset, C::tsd_test, C::discovery_halt, C::discovery_timers_disable,
    C::por_disable, C::dc_disconnect_timer_disable, C::ted_timer_disable,
};
constexpr C kCheckBoxPerPort[] = {
    C::discovery_fault_disable, C::disconnect_disable, C::port_enable,
    C::a_to_d_start, C::a_to_d_abort, C::class_power_limit_enable,
};

// Compared whole with the text in the box, so a change of wording in the panel has to be made here
// too. This one belongs to modes 0 and 1, the next to mode 2.
constexpr std::string_view kPins12 =
    "Insure pins 1 and 2 of jumper JMS1 are connected, and then reset the device using "
    "pushbutton switch S1";
constexpr std::string_view kPins23 =
    "Insure pins 2 and 3 of jumper JMS1 are connected, and then reset the device using "
    "pushbutton switch S1";

template <typename List>
bool contains(const List& list, C id) {
  for (C c : list)
    if (c == id) return true;
  return false;
}

// The register bytes of one read cycle, in the order it reads them.
std::array<int16_t, kReadsPerCycle> read_order() {
  std::array<int16_t, kReadsPerCycle> order{};
  std::size_t n = 0;
  order[n++] = 0;
  order[n++] = 8;
  // A register byte is the register number times 8 plus the port, so these are registers 2 to 5,
  // each read over all four ports before the next: 16 to 19, then 24 to 27. They take places 2 to
  // 17 of the cycle.
  for (int base : {16, 24, 32, 40})
    for (int p = 0; p < 4; ++p) order[n++] = static_cast<int16_t>(base + p);
  // Low and high bytes alternate port by port: 48, 56, 49, 57 and so on. check_decoded relies on
  // this when it takes a pair from two neighbouring places; the four groups begin at places 18,
  // 26, 34 and 42.
  for (int low : {48, 64, 80, 96})
    for (int p = 0; p < 4; ++p) {
      order[n++] = static_cast<int16_t>(low + p);
      order[n++] = static_cast<int16_t>(low + 8 + p);
    }
  // Place 50, the last of 51. The array must come out exactly full: a larger kReadsPerCycle would
  // leave zeros at the end, a smaller one would be overrun.
  order[n++] = 120;
  return order;
}

// Takes plain digits only, with no sign and no leading zero: "0" and "120" pass, "007" and "-1" do
// not. The limit of six digits is tested first, so stol cannot overflow.
bool is_integer_text(const std::string& t, long max) {
  if (t.empty() || t.size() > 6) return false;
  for (char ch : t)
    if (ch < '0' || ch > '9') return false;
  if (t.size() > 1 && t[0] == '0') return false;
  return std::stol(t) <= max;
}

// The shape is tested before the value, so stod sees nothing but a plain number. With three
// decimals "1.250" passes, since 5 - 1 - 1 = 3 characters follow the point; ".250" and "1.25"
// fail.
bool is_fixed_text(const std::string& t, std::size_t decimals, double max) {
  const auto point = t.find('.');
  if (point == std::string::npos || point == 0 || t.size() - point - 1 != decimals) return false;
  if (!is_integer_text(t.substr(0, point), 100000)) return false;
  for (std::size_t i = point + 1; i < t.size(); ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return std::stod(t) <= max;
}

// Accepts just the texts the table gives for codes 0 to 7, the range of a three-bit field.
bool is_code_text(const std::string& t, std::string_view (*table)(int)) {
  for (int code = 0; code < 8; ++code)
    if (t == table(code)) return true;
  return false;
}

// Rounds to the given number of places and keeps trailing zeros: 32767 / 350.637 with three
// decimals gives "93.450".
std::string fixed(double value, int decimals) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

// Ties to even, as the default floating-point rounding mode does.
std::string rounded(double value) { return std::to_string(static_cast<long>(std::nearbyint(value))); }

// n counts from 0 at the low end: for 0x90, bits 4 and 7 are 1.
int bit(int v, int n) { return (v >> n) & 1; }

// For a call that raised, the word "raised" stands where the status would be.
std::string describe(const RecordedCall& c) {
  return c.op + "(code=" + std::to_string(c.code) + " address=" + std::to_string(c.address) +
         " register=" + std::to_string(c.reg) + " data=" + std::to_string(c.data_in) + "->" +
         std::to_string(c.data_out) + ") -> " + (c.raised ? "raised" : std::to_string(c.status));
}

}  // namespace

// With no front end given, the driver makes and owns a DirectFrontEnd; one passed in is borrowed
// and must outlive the driver, whose destructor still calls it. own_front_end_ has to be declared
// before front_end_, because members are initialized in declaration order and the reference may
// bind to the owned object.
PanelDriver::PanelDriver(Choices& choices, PanelFrontEnd* front_end, DriverRules rules)
    : choices_(choices),
      own_front_end_(front_end ? nullptr : std::make_unique<DirectFrontEnd>()),
      front_end_(front_end ? *front_end : *own_front_end_),
      rules_(rules) {
  front_end_.while_box_shown = [this] { ticks_under_the_box(); };
}

PanelDriver::~PanelDriver() {
  // The hook holds a pointer to this driver, and a borrowed front end may live on, so it is
  // cleared before anything else goes.
  front_end_.while_box_shown = nullptr;
  front_end_.drop();
  // The host's decorator borrows the module and the log: it must go first.
  unload_frmUSB();
  // The factory captures this driver too, so it may not stay registered after it.
  set_adapter_factory({});
}

// Only marks the event: check_after then demands that no call was sent and no box shown. Whether
// the input is delivered all the same is up to the caller.
void PanelDriver::skip(const std::string& control) {
  note("(" + control + " is disabled)");
  skipped_ = true;
  ++coverage_.skipped;
}

// The line carries the event count at the time of the call. step counts before it notes, so ticks
// under a jumper box get the number of the pick they interrupt.
void PanelDriver::note(std::string text) {
  recent_.push_back(std::to_string(events_) + ": " + std::move(text));
  if (recent_.size() > kHistoryLength) recent_.pop_front();
}

std::string PanelDriver::history() const {
  std::string out;
  for (const std::string& line : recent_) out += "  " + line + "\n";
  return out;
}

// Returns false so that a check can end with it in one statement. Only the first failure is kept,
// because later ones may merely follow from it, as when a nested tick fails while the pick is
// still under way. At most six calls are listed: with 21 in the log, from is 15 and the text says
// that 15 calls came before.
bool PanelDriver::fail(const std::string& what) {
  if (failure_.empty()) {
    failure_ = "event " + std::to_string(events_) + ": " + what;
    constexpr std::size_t kShown = 6;  // the calls that led up to it
    const std::size_t from = log_.size() > kShown ? log_.size() - kShown : 0;
    if (from > 0) failure_ += "\n    (" + std::to_string(from) + " calls before)";
    for (std::size_t i = from; i < log_.size(); ++i) failure_ += "\n    call " + describe(log_[i]);
  }
  return false;
}

// Starts a session with a new module and form, loads the panel and checks the three outcomes a
// load may have: found, not found, or an adapter error. What the load leaves behind fixes the
// expectations that the later steps are held to.
bool PanelDriver::open_session() {
  SimulatedModuleOptions options;
  // More than 256 choices, so a byte source spends two bytes on the seed.
  options.seed = static_cast<uint64_t>(choices_.below(1 << 16));
  options.clock_ms = [this] { return clock_ms_; };
  sim_ = std::make_unique<SimulatedModule>(options);
  // About one load in twelve begins without the adapter. A byte source that has run out gives 0
  // and therefore begins this way as well.
  const bool pulled = choices_.below(12) == 0;
  if (pulled) sim_->disappear();

  unload_frmUSB();
  set_adapter_factory([this]() -> std::unique_ptr<AdapterControl> {
    return make_recording_adapter(*sim_, log_);
  });
  // Cleared after the old host is unloaded, so that nothing recorded on the way out counts as part
  // of the load.
  log_.clear();
  errors_.str("");
  form_ = std::make_unique<Form1>(front_end_.prompt(), errors_);
  // -1 means that no mode has been picked, for which check_enabling has rules of its own. The
  // other expectations are likewise those of a new panel: auto read off and address 2, which is
  // row 0 of the address list.
  last_mode_ = -1;
  mode_clicked_ = false;
  expected_flag_ = kFalse;
  expected_bus_ = 2;
  read_failures_shown_ = false;

  note(pulled ? "load with the adapter pulled" : "load");
  front_end_.load(*form_);
  ++events_;

  const ControlModel& c = form_->controls();
  const std::string& status = c.text(C::open_first_free_device_succcess);
  // The status line decides how many EEPROM-supply commands are right: exactly one if the adapter
  // was found, none if it was not, and after an error none unless an open had succeeded first.
  int supply_calls = 0;
  for (const RecordedCall& call : log_)
    if (call.op == "MiscCommand" && call.code == kMiscEepromSupply) {
      ++supply_calls;
      if (call.address != 1) return fail("the EEPROM-supply bit was sent with a value other than 1");
    }
  if (status == kFoundText) {
    if (supply_calls != 1) return fail("a successful open must send one EEPROM-supply command");
    if (!c.enabled(C::mode_list)) return fail("mode list disabled after a successful open");
  } else if (status == kNotFoundText) {
    if (supply_calls != 0) return fail("EEPROM-supply command sent although no adapter was opened");
    if (c.enabled(C::mode_list)) return fail("mode list enabled although no adapter was found");
  } else if (status.starts_with(kAdapterErrorPrefix)) {
    // Listing or opening raised: nothing is open and no mode may be picked. An
    // error after a good open (at the EEPROM-supply command) leaves the panel usable.
    bool opened = false;
    // The error text does not tell whether the open itself or a later call raised, so the log is
    // asked: an OpenDeviceByName with status 0 that did not raise means the adapter is open, and
    // then the mode list must be usable.
    for (const RecordedCall& call : log_)
      if (call.op == "OpenDeviceByName" && !call.raised && call.status == 0) opened = true;
    if (!opened && supply_calls != 0)
      return fail("EEPROM-supply command sent although no adapter was opened");
    if (c.enabled(C::mode_list) != opened)
      return fail(opened ? "mode list disabled after a successful open"
                         : "mode list enabled although the open raised an error");
  } else {
    return fail("status line after load: \"" + status + "\"");
  }
  // The found branch above compares the panel only with its own calls; this compares it with the
  // module, which was not there.
  if (pulled && status == kFoundText) return fail("a pulled adapter was reported found");
  // Both hold for the whole session. check_common wants the mode list to stay as the load left it,
  // and opened_found_ says whether there is a found text for a clean read cycle to bring back.
  opened_found_ = status == kFoundText;
  mode_list_usable_ = c.enabled(C::mode_list);
  return check_common();
}

// A weighted draw: r is below the sum of the weights, 102, and each entry takes a slice as wide as
// its weight. With r = 25, kTick takes off 20 and the remaining 5 falls within the 10 of kRead. A
// byte source that has run out draws 0, a tick.
PanelDriver::Event PanelDriver::pick_event() {
  struct Weighted {
    Event event;
    int weight;
  };
  static constexpr Weighted kWeights[] = {
      {Event::kTick, 20},         {Event::kRead, 10},         {Event::kModePick, 9},
      {Event::kAddressPick, 4},   {Event::kWrite01, 4},       {Event::kWrite1111, 4},
      {Event::kWrite10, 6},       {Event::kWrite11, 6},       {Event::kCheckBox, 14},
      {Event::kFunctionList, 7},  {Event::kAutoRead, 6},      {Event::kFailTransfers, 2},
      {Event::kStopFailing, 3},   {Event::kRaiseAt, 4},       {Event::kDisappear, 1},
      {Event::kReappear, 2},
  };
  int total = 0;
  for (const Weighted& w : kWeights) total += w.weight;
  int r = choices_.below(total);
  for (const Weighted& w : kWeights) {
    if (r < w.weight) return w.event;
    r -= w.weight;
  }
  // The loop returns first, since r is below the sum of the weights; this only gives the function
  // a value at its end.
  return Event::kTick;
}

// Decoding depends on what the panel showed before: the class text on the earlier detect status,
// and the boxes and lists of a register whose read failed on their earlier contents. The snapshot
// therefore has to be taken before each separate read cycle, not just once per event.
void PanelDriver::snapshot_detect_status() {
  const ControlModel& c = form_->controls();
  for (int p = 0; p < kPortCount; ++p) detect_before_[p] = c.text(C::detect_status_label, p);
  controls_before_ = c;
}

// Makes one event and checks it, returning false once a rule is broken. The fields for a single
// event are reset before the draw, and the expectations are updated from the event alone before
// check_after compares them with the form.
bool PanelDriver::step() {
  if (failed()) return false;
  ControlModel& c = form_->controls();
  log_.clear();
  snapshot_detect_status();
  prompts_before_ = front_end_.boxes_shown();
  // -1 means that no jumper box is wanted; only a pick of a real mode changes it.
  pending_prompt_mode_ = -1;
  // Stays 0 unless a box comes up, when ticks_under_the_box moves it past the calls of the nested
  // ticks.
  pick_cycle_first_ = 0;
  skipped_ = false;
  const Event event = pick_event();
  ++events_;
  // The user cannot use a disabled control; a window still gets the input
  // and must drop it.
  auto unusable = [&](C id, int element, const std::string& name, auto&& deliver) {
    // True means that the event is over. The input is still delivered where the front end can do
    // so, and check_after then sees whether it had any effect.
    if (c.enabled(id, element)) return false;
    skip(name);
    if (front_end_.delivers_to_disabled_controls()) deliver();
    return true;
  };

  switch (event) {
    case Event::kTick:
      note("tick");
      front_end_.tick();
      // The module takes its time from clock_ms_, which moves one second with each tick, so no
      // simulated time passes during the other events.
      clock_ms_ += 1000;
      break;
    case Event::kRead: {
      auto click = [&] { front_end_.press(C::read_from_device_register_0, 0); };
      if (unusable(C::read_from_device_register_0, 0, "Read", click)) break;
      note("Read");
      click();
      break;
    }
    case Event::kModePick: {
      // Six of the ten draws are real modes. The other four name no entry; such a pick must show
      // no box but still run a read cycle. A front end that cannot name such rows draws from the
      // three modes only, so the same seed gives it a different run.
      static constexpr int kPositions[] = {0, 0, 1, 1, 2, 2, -1, 3, 100, -7};
      const int position =
          front_end_.picks_outside_entries() ? kPositions[choices_.below(10)] : choices_.below(3);
      auto pick = [&] { front_end_.pick(C::mode_list, position); };
      if (unusable(C::mode_list, 0, "mode list", pick)) break;
      note("mode pick " + std::to_string(position));
      if (position >= 0 && position <= 2) pending_prompt_mode_ = position;
      pick();
      // The pick's own state comes after its box: nested ticks saw the old one.
      mode_clicked_ = true;
      // A pick turns auto read off, even one of a row outside the list.
      expected_flag_ = kFalse;
      // A row outside the list leaves the enabling of the last real mode in force.
      if (pending_prompt_mode_ >= 0) last_mode_ = pending_prompt_mode_;
      break;
    }
    case Event::kAddressPick: {
      int position = choices_.below(31);
      // The second draw is made only if the front end can deliver row -1.
      if (front_end_.picks_outside_entries() && choices_.below(16) == 0) position = -1;
      note("address pick " + std::to_string(position));
      front_end_.pick(C::I2CAddress, position);
      // Row 0 gives address 2 and row 30 gives 62. Row -1, nothing selected, gives 0, which
      // check_common accepts as the one value outside 2 to 62.
      expected_bus_ = static_cast<int16_t>((position + 1) * 2);
      break;
    }
    // The write events return at once because do_write ends in check_after itself; going on to the
    // call below would check them twice.
    case Event::kWrite01: return do_write(event, kRegGlobalControl, 0);
    case Event::kWrite1111: return do_write(event, kRegTest, 0);
    case Event::kWrite10: return do_write(event, kRegFunction, choices_.below(4));
    case Event::kWrite11: return do_write(event, kRegPortControl, choices_.below(4));
    case Event::kCheckBox: {
      const int n_single = static_cast<int>(std::size(kCheckBoxSingles));
      // One draw covers both tables: the first 12 numbers are single boxes, the next 6 are
      // per-port boxes, which then draw their port. 14, for example, is place 2 of the second
      // table, port_enable.
      const int which = choices_.below(n_single + static_cast<int>(std::size(kCheckBoxPerPort)));
      const C id = which < n_single ? kCheckBoxSingles[which] : kCheckBoxPerPort[which - n_single];
      const int element = which < n_single ? 0 : choices_.below(4);
      const bool value = choices_.below(2) == 1;
      auto set = [&] { front_end_.set_checked(id, element, value); };
      if (unusable(id, element, std::string(control_info(id).name), set)) break;
      note(std::string(control_info(id).name) + "(" + std::to_string(element) + ") := " +
           (value ? "1" : "0"));
      set();
      break;
    }
    case Event::kFunctionList: {
      const int port = choices_.below(4);
      // Rows 0 to 15 match the four bits that check_decoded takes from register 2 as the function
      // code.
      const int position = choices_.below(16);
      auto select = [&] { front_end_.select(C::function_combo_box, port, position); };
      if (unusable(C::function_combo_box, port, "function list", select)) break;
      note("function_combo_box(" + std::to_string(port) + ") := " + std::to_string(position));
      select();
      break;
    }
    case Event::kAutoRead: {
      auto click = [&] { front_end_.press(C::auto_read, 0); };
      if (unusable(C::auto_read, 0, "auto read", click)) break;
      note("auto read click");
      // Read before the click, which changes the caption. The caption names what the next click
      // does, so "enable" here means that auto read will be on afterwards.
      expected_flag_ = c.text(C::auto_read) == kEnableAutoRead ? kTrue : kFalse;
      click();
      break;
    }
    case Event::kFailTransfers: {
      // 0 is left out because it is the value that ends the fault. Negative and extreme values are
      // in, since any status other than 0 counts as a failed transfer.
      static constexpr int16_t kStatuses[] = {1, 2, 5, -1, 255, 32767, -32768};
      const int16_t status = kStatuses[choices_.below(7)];
      note("fault: transfers return " + std::to_string(status));
      sim_->fail_transfers(status);
      break;
    }
    case Event::kStopFailing:
      note("fault: transfers succeed again");
      sim_->fail_transfers(0);
      break;
    case Event::kRaiseAt: {
      const int n = 1 + choices_.below(60);
      note("fault: raise at transfer " + std::to_string(n));
      sim_->raise_at_transfer(n);
      break;
    }
    case Event::kDisappear:
      // Nothing to pull, so the event comes to nothing. Either way the log must stay empty: the
      // panel learns of the loss only at its next call.
      if (!sim_->present()) break;
      note("fault: adapter pulled");
      sim_->disappear();
      break;
    case Event::kReappear:
      if (sim_->present()) break;
      note("fault: adapter plugged in again");
      sim_->reappear();
      break;
  }
  return check_after(event, false);
}

// Works out the register value before the click, from the boxes as they stand, and holds two
// things to it: what pack_register returns and what the click then sends. A disabled button goes
// the way of other skipped input.
bool PanelDriver::do_write(Event event, int register_number, int port) {
  const ControlModel& c = form_->controls();
  const C button = event == Event::kWrite01     ? C::write_to_register_01
                   : event == Event::kWrite1111 ? C::write_to_register_1111
                   : event == Event::kWrite10   ? C::write_to_register_10
                                                : C::write_to_register_11;
  if (!c.enabled(button, port)) {
    skip(std::string(control_info(button).name));
    if (front_end_.delivers_to_disabled_controls()) front_end_.press(button, port);
    return check_after(event, false);
  }
  // The value as the register's bit weights give it.
  int expected = 0;
  // The weights are written out here rather than taken from pack_register, so that a mistake there
  // shows up as a difference. For register 2 with both boxes set and function 5 the value is 32 +
  // 16 + 5 = 53.
  switch (register_number) {
    case kRegGlobalControl:
      expected = 32 * c.checked(C::tsd_fault) + 16 * c.checked(C::ac_high) + 8 * c.checked(C::ac_low) +
                 4 * c.checked(C::uv_ov_faults_disable) + 2 * c.checked(C::all_channels_disable) +
                 c.checked(C::software_reset);
      break;
    case kRegFunction:
      expected = 32 * c.checked(C::discovery_fault_disable, port) +
                 16 * c.checked(C::disconnect_disable, port) + c.selected(C::function_combo_box, port);
      break;
    case kRegPortControl:
      expected = 16 * c.checked(C::port_enable, port) + 8 * c.checked(C::a_to_d_start, port) +
                 4 * c.checked(C::a_to_d_abort, port) + 2 * c.checked(C::class_power_limit_enable, port);
      break;
    default:
      // The lowest weight is 2: no box stands for bit 0 of this register, and check_decoded
      // likewise starts at bit 1.
      expected = 64 * c.checked(C::tsd_test) + 32 * c.checked(C::discovery_halt) +
                 16 * c.checked(C::discovery_timers_disable) + 8 * c.checked(C::por_disable) +
                 4 * c.checked(C::dc_disconnect_timer_disable) + 2 * c.checked(C::ted_timer_disable);
  }
  // A negative selection means that no function is chosen, so there is no code to send. The value
  // worked out above then has no meaning and is neither compared nor noted.
  const bool refused = register_number == kRegFunction && c.selected(C::function_combo_box, port) < 0;
  if (!refused && pack_register(c, register_number, port) != expected)
    return fail("pack_register gives " + std::to_string(pack_register(c, register_number, port)) +
                " where the bit weights give " + std::to_string(expected));
  note(std::string(control_info(button).name) + "(" + std::to_string(port) + ") click, value " +
       (refused ? "none" : std::to_string(expected)));
  front_end_.press(button, port);
  // A write may say something on the status line of its own.
  read_failures_shown_ = false;
  ++(refused ? coverage_.refused_writes : coverage_.writes);
  if (refused) {
    if (!log_.empty()) return fail("a register 2 write with no function selected sent something");
    const std::string& status = form_->controls().text(C::open_first_free_device_succcess);
    // The message counts ports from 1, so the refusal for port 0 has to contain "1".
    if (status.find("Nothing written") == std::string::npos ||
        status.find(std::to_string(port + 1)) == std::string::npos)
      return fail("the refused write is not reported on the status line: \"" + status + "\"");
  } else if (!check_write(register_number, port, static_cast<int16_t>(expected))) {
    return false;
  }
  return check_after(event, refused);
}

// Judges what was sent, not how it ended: the call must be right even when it raises or returns a
// failing status.
bool PanelDriver::check_write(int register_number, int port, int16_t expected) {
  if (log_.size() != 1) return fail("a write click must send exactly one call");
  const RecordedCall& call = log_[0];
  // Only registers 2 and 3 have a byte per port: register 3 on port 2 is 3 * 8 + 2 = 26, while the
  // others use their first byte whatever the port.
  const int16_t reg = static_cast<int16_t>(register_number * 8 + (register_number == 2 || register_number == 3 ? port : 0));
  if (call.op != "MiscCommand" || call.code != kMiscByteWrite || call.address != expected_bus_ ||
      call.reg != reg || call.data_in != expected)
    return fail("wrong byte write: wanted register " + std::to_string(reg) + " value " +
                std::to_string(expected) + " at " + std::to_string(expected_bus_));
  return true;
}

bool PanelDriver::check_after(Event event, bool write_refused) {
  (void)write_refused;
  // Tested before the event itself, because event still names an action that was never carried out
  // and whose check would expect its calls.
  if (skipped_) {
    if (!log_.empty()) return fail("input to a disabled control sent a call");
    if (front_end_.boxes_shown() != prompts_before_)
      return fail("input to a disabled control showed a jumper box");
    return check_common();
  }
  switch (event) {
    case Event::kTick:
      if (!check_tick(0)) return false;
      break;
    case Event::kRead:
      if (!check_read_cycle(0)) return false;
      break;
    case Event::kModePick: {
      const int shown = front_end_.boxes_shown() - prompts_before_;
      if (pending_prompt_mode_ >= 0) {
        if (shown != 1) return fail("a mode pick must show its message once");
        const std::string& text = front_end_.last_box_text();
        if (text != (pending_prompt_mode_ == 2 ? kPins23 : kPins12))
          return fail("wrong jumper message: \"" + text + "\"");
      } else if (shown != 0) {
        return fail("a click with no mode selected showed a message");
      }
      // Nested ticks were checked as they ran, so only the calls after them belong to the pick.
      // Two ticks with auto read off leave two keep-alives, and the pick's cycle then begins at
      // call 2.
      if (!check_read_cycle(pick_cycle_first_)) return false;
      return check_common(pick_cycle_first_);
    }
    case Event::kWrite01:
    case Event::kWrite1111:
    case Event::kWrite10:
    case Event::kWrite11:
      break;  // checked by do_write
    default:
      // Address picks, boxes, function lists, auto-read clicks and the faults change state without
      // talking to the adapter.
      if (!log_.empty()) return fail("an event that sends nothing sent a call");
  }
  return check_common();
}

// One tick's calls, from `first` on: the keep-alive, then a read cycle only
// while auto read is on.
bool PanelDriver::check_tick(std::size_t first) {
  if (log_.size() <= first) return fail("a tick sent nothing");
  const RecordedCall& keep_alive = log_[first];
  if (keep_alive.op != "MiscCommand" || keep_alive.code != kMiscByteRead || keep_alive.address != 1 ||
      keep_alive.reg != 0)
    return fail("a tick must begin with the keep-alive read at address 1, register 0");
  // No read of the cycle can be mistaken for a keep-alive, since the bus address is even or 0 and
  // never 1.
  for (std::size_t i = first + 1; i < log_.size(); ++i)
    if (log_[i].code == kMiscByteRead && log_[i].address == 1 && log_[i].reg == 0)
      return fail("a tick sent a second keep-alive read");
  // A keep-alive that raised ends the tick even with auto read on. One that merely returned a
  // failing status does not, and the cycle must still follow.
  if (keep_alive.raised || expected_flag_ != kTrue) {
    if (log_.size() != first + 1) return fail("a tick without auto read sent more than its keep-alive");
    return true;
  }
  return check_read_cycle(first + 1);
}

void PanelDriver::ticks_under_the_box() {
  // Runs inside the pick's handler, before step has taken over the new mode, so nested ticks are
  // held to the old flag and enabling. After a failure nothing more is sent, and without a form
  // there is nothing to tick.
  if (failed() || !form_) return;
  // Mostly none; sometimes one or two ticks arrive before the user answers.
  static constexpr int kNested[] = {0, 0, 0, 1, 2};
  const int ticks = kNested[choices_.below(5)];
  for (int i = 0; i < ticks && !failed(); ++i) {
    // The log is not cleared between nested ticks, so each one is judged from where its own calls
    // begin.
    const std::size_t first = log_.size();
    snapshot_detect_status();
    note("tick while the jumper box is up");
    front_end_.tick();
    clock_ms_ += 1000;
    ++coverage_.nested_ticks;
    // The pick has changed nothing yet but the list's selection.
    if (check_tick(first)) check_common(first);
  }
  // What the pick's own read cycle starts from.
  snapshot_detect_status();
  // Moved even when no tick ran, in case the log already holds calls by the time the box comes up.
  pick_cycle_first_ = log_.size();
}

// Takes everything from first to the end of the log as one cycle. Each read must have the right
// register and address; a raised error may only be the last call, and a cycle without one must be
// complete. Only a complete cycle is compared with the controls.
bool PanelDriver::check_read_cycle(std::size_t first) {
  static const auto order = read_order();
  // first is at most the size of the log, so this cannot wrap. A handler that sent nothing gives 0
  // and fails below.
  const std::size_t count = log_.size() - first;
  if (count == 0 || count > order.size()) return fail("a read cycle of " + std::to_string(count) + " calls");
  for (std::size_t i = 0; i < count; ++i) {
    const RecordedCall& call = log_[first + i];
    if (call.op != "MiscCommand" || call.code != kMiscByteRead || call.address != expected_bus_ ||
        call.reg != order[i])
      return fail("read " + std::to_string(i) + " of the cycle: wanted register " +
                  std::to_string(order[i]) + " at address " + std::to_string(expected_bus_));
    if (call.raised && i + 1 != count) return fail("the cycle went on after a raised error");
  }
  const bool cut = log_.back().raised;
  // Comes before the early return, so a cycle cut short after some failed reads is held to the
  // status-line rule as well.
  if (!check_read_failures_shown(first, count, cut)) return false;
  if (cut) {  // ended early; the rest keep their old contents
    ++coverage_.cut_cycles;
    return true;
  }
  ++coverage_.decoded_cycles;
  if (count != order.size()) return fail("a read cycle that raised nothing stopped early");
  return check_decoded(first);
}

// Values read through failed transfers are no working chip: the status line
// must not go on saying the interface was found.
bool PanelDriver::check_read_failures_shown(std::size_t first, std::size_t count, bool cut) {
  // Counts reads that came back with a status other than 0. A read that raised is left out,
  // because check_status_after_error deals with it.
  int failures = 0;
  for (std::size_t i = first; i < first + count; ++i)
    failures += !log_[i].raised && log_[i].status != 0;
  // Counted even when the rule is switched off below, so coverage does not depend on the rules
  // chosen.
  if (failures > 0) ++coverage_.failed_read_cycles;
  if (!rules_.read_failures_on_status_line) return true;
  const std::string& status = form_->controls().text(C::open_first_free_device_succcess);
  if (failures > 0) {
    if (status == kFoundText)
      return fail("after a read cycle with " + std::to_string(failures) +
                  " failed reads the status line says \"" + status + "\"");
    // Remembers that the next whole, clean cycle must bring the found text back. That is not asked
    // after a cut cycle, whose error text takes over the line, nor if the load never showed the
    // found text.
    read_failures_shown_ = opened_found_ && !cut;
  } else if (!cut && read_failures_shown_) {
    if (status != kFoundText)
      return fail("a clean read cycle after failed ones left \"" + status + "\" on the status line");
    read_failures_shown_ = false;
  }
  return true;
}

// After a whole cycle every control shows what the transfer values held,
// whether or not each read succeeded, except the boxes and lists of a control
// register whose read failed: they keep what they showed.
bool PanelDriver::check_decoded(std::size_t first) {
  const ControlModel& c = form_->controls();
  // i is a place in the cycle as read_order lays it out, not a register number.
  auto d = [&](std::size_t i) { return static_cast<int>(log_[first + i].data_out); };
  // A control register whose read failed keeps its boxes and list as they were.
  auto read_failed = [&](std::size_t i) { return log_[first + i].status != 0; };
  auto kept_or = [&](std::size_t i, C id, int element, int value) {
    return read_failed(i) ? controls_before_.checked(id, element) : value;
  };
  auto expect_checked = [&](C id, int element, int value) {
    if (c.checked(id, element) == value) return true;
    return fail(std::string(control_info(id).name) + "(" + std::to_string(element) + ") shows " +
                std::to_string(c.checked(id, element)) + ", read " + std::to_string(value));
  };
  auto expect_text = [&](C id, int element, const std::string& value) {
    if (c.text(id, element) == value) return true;
    return fail(std::string(control_info(id).name) + "(" + std::to_string(element) + ") shows \"" +
                c.text(id, element) + "\", wanted \"" + value + "\"");
  };
  // Taken from the list and not from last_mode_: while a jumper box is up the list already shows
  // the new row, though the model still holds the old mode.
  const bool power_management = c.selected(C::mode_list) == 2;
  // A port that is searching or disabled must show class 0 and zero volts, except with "Power
  // Management" selected.
  auto zeroing = [&](const std::string& status) {
    return (status == kDetectSearching || status == kDetectDisable) && !power_management;
  };

  // Bits 4 to 7 are the port faults, bits 2 and 3 the revision, bits 0 and 1 the id. 0x96 means
  // faults on ports 0 and 3, revision 1 and id 2.
  const int r0 = d(0);
  for (int p = 0; p < 4; ++p)
    if (!expect_checked(C::port_fault, p, bit(r0, 4 + p))) return false;
  if (!expect_text(C::chip_id, 0, std::to_string(r0 & 3)) ||
      !expect_text(C::chip_revision, 0, std::to_string((r0 >> 2) & 3)))
    return false;
  const int r1 = d(1);
  // Listed from bit 0 upwards, so a box's place in the table is its bit number.
  const C reg1[] = {C::software_reset, C::all_channels_disable, C::uv_ov_faults_disable,
                    C::ac_low, C::ac_high, C::tsd_fault};
  for (int b = 0; b < 6; ++b)
    if (!expect_checked(reg1[b], 0, kept_or(1, reg1[b], 0, bit(r1, b)))) return false;
  for (int p = 0; p < 4; ++p) {
    // Registers 2, 3, 4 and 5 begin at places 2, 6, 10 and 14 of the cycle.
    const int r2 = d(2 + p), r3 = d(6 + p), r4 = d(10 + p), r5 = d(14 + p);
    const std::size_t i2 = 2 + p, i3 = 6 + p;
    if (!expect_checked(C::discovery_fault_disable, p, kept_or(i2, C::discovery_fault_disable, p, bit(r2, 5))) ||
        !expect_checked(C::disconnect_disable, p, kept_or(i2, C::disconnect_disable, p, bit(r2, 4))))
      return false;
    // The low four bits are the row, so 0x35 selects row 5 and sets both boxes above.
    const int function = read_failed(i2) ? controls_before_.selected(C::function_combo_box, p) : r2 & 15;
    if (c.selected(C::function_combo_box, p) != function)
      return fail("function list " + std::to_string(p) + " does not show code " + std::to_string(function));
    if (!expect_checked(C::port_enable, p, kept_or(i3, C::port_enable, p, bit(r3, 4))) ||
        !expect_checked(C::a_to_d_start, p, kept_or(i3, C::a_to_d_start, p, bit(r3, 3))) ||
        !expect_checked(C::a_to_d_abort, p, kept_or(i3, C::a_to_d_abort, p, bit(r3, 2))) ||
        !expect_checked(C::class_power_limit_enable, p,
                        kept_or(i3, C::class_power_limit_enable, p, bit(r3, 1))))
      return false;
    // Uses the detect status from before the cycle, because register 4 is read ahead of register
    // 5, which renews that status. The voltages come later in the cycle and go by the new one.
    const int class_code = zeroing(detect_before_[p]) ? 0 : (r4 >> 3) & 7;
    if (!expect_text(C::discovery_fail_label, p, std::to_string(bit(r4, 7))) ||
        !expect_text(C::function_done_label, p, std::to_string(bit(r4, 6))) ||
        !expect_text(C::class_label, p, std::string(class_text(class_code))) ||
        !expect_text(C::fault_label, p, std::string(fault_text(r4 & 7))) ||
        !expect_text(C::a_to_d_active_label, p, std::to_string(bit(r5, 3))) ||
        !expect_text(C::detect_status_label, p, std::string(detect_status_text(r5 & 7))))
      return false;

    auto pair = [&](int index) {  // index of the pair's low read in the cycle
      // The top bit of the high byte is the active flag, which leaves 15 bits for the value: high
      // 0x81 with low 0x10 gives 256 + 16 = 272, active.
      const int lo = d(index), hi = d(index + 1);
      return std::array<int, 2>{(hi & 0x7F) * 256 + lo, bit(hi, 7)};
    };
    const auto res = pair(18 + 2 * p), volt = pair(26 + 2 * p), cur = pair(34 + 2 * p),
               temp = pair(42 + 2 * p);
    if (!expect_text(C::resistance_measurement_active, p, std::to_string(res[1])) ||
        !expect_text(C::resistance_raw, p, std::to_string(res[0])) ||
        !expect_text(C::resistance_microamps, p, rounded(res[0] / 6.068)))
      return false;
    // The label already holds the status read in this same cycle, unlike the one used for the
    // class text.
    const bool zero_volts = zeroing(c.text(C::detect_status_label, p));
    // Being enabled decides whether this label gets a converted figure or zero. The raw value and
    // the running figure beside it do not depend on it.
    const bool legacy = c.enabled(C::decivolts_legacy, p);
    if (!expect_text(C::voltage_measurement_active, p, std::to_string(volt[1])) ||
        !expect_text(C::voltage_raw, p, zero_volts ? "0" : std::to_string(volt[0])) ||
        !expect_text(C::decivolts_running, p, zero_volts ? "0.000" : fixed(volt[0] / 350.637, 3)) ||
        !expect_text(C::decivolts_legacy, p,
                     zero_volts || !legacy ? "0.000" : fixed(volt[0] / 1402.696, 3)))
      return false;
    const bool classification = c.enabled(C::milliamps_classification, p);
    if (!expect_text(C::current_measurement_active, p, std::to_string(cur[1])) ||
        !expect_text(C::current_raw, p, std::to_string(cur[0])) ||
        !expect_text(C::milliamps_running, p, fixed(cur[0] / 36.4078, 2)) ||
        !expect_text(C::milliamps_classification, p,
                     classification ? fixed(cur[0] / 424.786, 2) : "0.00"))
      return false;
    // Here a disabled label also makes the raw value show "0", which is not so for the voltage and
    // current. Enabled, a raw 5475 shows as 5475 / 219 = 25 degrees.
    const bool degrees = c.enabled(C::degrees_c, p);
    if (!expect_text(C::temperature_measurement_active, p, std::to_string(temp[1])) ||
        !expect_text(C::temperature_raw, p, degrees ? std::to_string(temp[0]) : "0") ||
        !expect_text(C::degrees_c, p, degrees ? rounded(temp[0] / 219.0) : "0"))
      return false;
  }
  const int r15 = d(50);
  const C reg15[] = {C::ted_timer_disable, C::dc_disconnect_timer_disable, C::por_disable,
                     C::discovery_timers_disable, C::discovery_halt, C::tsd_test};
  // The table starts at bit 1, hence b + 1.
  for (int b = 0; b < 6; ++b)
    if (!expect_checked(reg15[b], 0, kept_or(50, reg15[b], 0, bit(r15, b + 1)))) return false;
  return true;
}

// Holds the rules that apply after every event, whatever it was. first keeps errors raised by
// nested ticks, which had their own check, from being looked for again after the pick has changed
// the status line.
bool PanelDriver::check_common(std::size_t first) {
  const ControlModel& c = form_->controls();
  if (form_->auto_read_flag() != kTrue && form_->auto_read_flag() != kFalse)
    return fail("auto-read flag holds " + std::to_string(form_->auto_read_flag()));
  if (form_->auto_read_flag() != expected_flag_) return fail("auto-read flag is not what the clicks made it");
  const int16_t bus = form_->bus_address_value();
  if (bus != expected_bus_) return fail("bus address value " + std::to_string(bus));
  // The comparison above goes by the model; this keeps the model itself within the even addresses
  // 2 to 62, or 0 for no selection.
  if (bus != 0 && (bus < 2 || bus > 62 || bus % 2 != 0))
    return fail("bus address value out of range: " + std::to_string(bus));
  if (c.enabled(C::mode_list) != mode_list_usable_) return fail("the mode list changed its enabled state");
  if (!(check_enabling() && check_auto_read_state() && check_value_labels() &&
        check_status_after_error(first)))
    return false;
  // Asked last, so a rule broken in the form is reported as such before anything the front end
  // noticed.
  if (const std::string seen = front_end_.check(); !seen.empty()) return fail(seen);
  return true;
}

bool PanelDriver::check_enabling() {
  const ControlModel& c = form_->controls();
  for (const ControlInfo& info : all_controls()) {
    // These three follow other rules: check_common watches the mode list, check_auto_read_state
    // the two buttons.
    if (info.id == C::mode_list || info.id == C::auto_read || info.id == C::read_from_device_register_0)
      continue;
    const bool writable = contains(kWritableSingles, info.id) || contains(kWritablePerPort, info.id);
    const bool managed = contains(kManagedPerPort, info.id);
    // Controls that no mode touches must keep their creation state. For the rest the last mode
    // decides: after mode 1, port_enable must be enabled and function_combo_box disabled.
    bool want = info.enabled_at_creation;
    if (last_mode_ >= 0 && writable) want = last_mode_ >= 1;
    if (last_mode_ >= 0 && managed) want = last_mode_ == 2;
    // The state before the first pick is spelled out instead of taken from enabled_at_creation, so
    // a wrong entry there is noticed.
    if (last_mode_ < 0 && (writable || managed))
      want = info.id == C::decivolts_legacy || info.id == C::milliamps_classification ||
             info.id == C::degrees_c;
    for (int e = 0; e < info.count; ++e)
      if (c.enabled(info.id, e) != want)
        return fail(std::string(info.name) + "(" + std::to_string(e) + ") is " +
                    (want ? "disabled" : "enabled") + " after mode " + std::to_string(last_mode_));
  }
  return true;
}

bool PanelDriver::check_auto_read_state() {
  const ControlModel& c = form_->controls();
  const std::string& caption = c.text(C::auto_read);
  const bool on = form_->auto_read_flag() == kTrue;
  // Until some pick has been delivered, auto read must be off and both buttons disabled. A pick
  // outside the list's rows ends this state too, although it sets no mode.
  if (!mode_clicked_) {
    if (on || caption != "Enable Auto Read" || c.enabled(C::auto_read) ||
        c.enabled(C::read_from_device_register_0))
      return fail("auto read is not in its not-yet-available state before a mode pick");
    return true;
  }
  if (!c.enabled(C::auto_read)) return fail("the auto-read button is disabled after a mode pick");
  // The caption offers the opposite of the present state, and Read is available only while auto
  // read is off.
  if (on && (caption != kDisableAutoRead || c.enabled(C::read_from_device_register_0)))
    return fail("auto read on, but caption \"" + caption + "\" or Read enabled");
  if (!on && (caption != kEnableAutoRead || !c.enabled(C::read_from_device_register_0)))
    return fail("auto read off, but caption \"" + caption + "\" or Read disabled");
  return true;
}

// Checks form and range of whatever the labels hold, even after events that read nothing. The
// upper limits are the largest 15-bit value, 32767, after conversion: divided by 6.068 it rounds
// to 5400, by 219 to 150, and by 36.4078 it shows as 900.00. A changed divisor needs a new limit
// here.
bool PanelDriver::check_value_labels() {
  const ControlModel& c = form_->controls();
  for (const ControlInfo& info : all_controls()) {
    if (info.kind != ControlKind::kValueLabel) continue;
    for (int e = 0; e < info.count; ++e) {
      const std::string& t = c.text(info.id, e);
      // A label stays empty until a cycle has reached it, which may be never if the adapter was
      // gone.
      if (t.empty()) continue;
      bool ok = false;
      switch (info.id) {
        case C::chip_id:
        case C::chip_revision: ok = is_integer_text(t, 3); break;
        case C::class_label: ok = is_code_text(t, class_text); break;
        case C::fault_label: ok = is_code_text(t, fault_text); break;
        case C::detect_status_label: ok = is_code_text(t, detect_status_text); break;
        case C::resistance_raw:
        case C::voltage_raw:
        case C::current_raw:
        case C::temperature_raw: ok = is_integer_text(t, 32767); break;
        case C::resistance_microamps: ok = is_integer_text(t, 5400); break;
        case C::degrees_c: ok = is_integer_text(t, 150); break;
        case C::decivolts_running: ok = is_fixed_text(t, 3, 93.450); break;
        case C::decivolts_legacy: ok = is_fixed_text(t, 3, 23.360); break;
        case C::milliamps_running: ok = is_fixed_text(t, 2, 900.00); break;
        case C::milliamps_classification: ok = is_fixed_text(t, 2, 77.14); break;
        default: ok = t == "0" || t == "1"; break;  // the bit labels
      }
      if (!ok) return fail(std::string(info.name) + "(" + std::to_string(e) + ") holds \"" + t + "\"");
    }
  }
  return true;
}

bool PanelDriver::check_status_after_error(std::size_t first) {
  bool raised = false;
  for (std::size_t i = first; i < log_.size(); ++i) raised = raised || log_[i].raised;
  if (!raised) return true;
  ++coverage_.raised;
  // What the status line says after an error is the error's.
  read_failures_shown_ = false;
  const std::string& status = form_->controls().text(C::open_first_free_device_succcess);
  // The prefix alone is not enough; the error's own text has to follow it.
  if (!status.starts_with(kAdapterErrorPrefix) || status.size() == kAdapterErrorPrefix.size())
    return fail("a raised adapter error is not on the status line: \"" + status + "\"");
  const std::string errors = errors_.str();
  // errors_ gathers the whole session, so the line may come from an earlier event. That is needed
  // because a repeated error need not be printed again.
  if (errors.find("qlm6610-panel: " + status + "\n") == std::string::npos)
    return fail("the adapter error never reached the error stream");
  return true;
}

// Closes the panel and checks that this called CloseDevices exactly once, even with the adapter
// pulled or never opened, and that the host is gone. If a check fails, form and module stay for
// the destructor to clear away.
bool PanelDriver::close_session() {
  if (failed()) return false;
  log_.clear();
  note("close");
  ++events_;
  front_end_.close();
  int closes = 0;
  for (const RecordedCall& call : log_) closes += call.op == "CloseDevices";
  if (closes != 1) return fail("closing called CloseDevices " + std::to_string(closes) + " times");
  if (frmUSB_exists()) return fail("the adapter host outlived the panel");
  // The module goes last: the factory refers to it, and the form reaches it through the adapter.
  set_adapter_factory({});
  form_.reset();
  sim_.reset();
  ++coverage_.sessions;
  return true;
}

}  // namespace qlm::reliability
