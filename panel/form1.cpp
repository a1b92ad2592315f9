/*
 * Turns panel events into changes of the control model and transfers on the adapter. Handlers that
 * reach the adapter run their body inside guarded(), which reports an exception on the status line
 * or, after success, redraws that line from the stored conditions. read_cycle() and write() record
 * how their transfers went and tell the listeners; show_condition() then picks what is shown.
 * Form_Load comes first: without an open adapter it disables mode_list, whose handler is what
 * enables the read and auto-read buttons.
 */
#include "form1.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "adapter_error.h"
#include "adapter_host.h"
#include "mode_selection.h"
#include "read_cycle.h"
#include "register_writes.h"
#include "status_texts.h"

namespace qlm {

using C = ControlId;

Form1::Form1(MessagePrompt& prompt, std::ostream& errors) : prompt_(prompt), errors_(errors) {}

AdapterControl& Form1::link() { return frmUSB().ZrLinkIO1(); }

// The panel's event boundary: nothing below catches, so an error ends the
// handler where it happened, and the panel goes on running.
template <typename Body>
void Form1::guarded(Body&& body) {
  try {
    body();
    last_reported_.clear();  // the adapter answered: its next failure is news again
    // Skipped when the body throws, so the error text stays on the status line until a later
    // guarded handler succeeds.
    show_condition();
  } catch (const AdapterError& error) {
    report_error(std::string(kAdapterErrorPrefix) + error.what());
  } catch (const std::exception& error) {
    report_error(std::string("Error: ") + error.what());
  }
}

// Repeats are silenced on the error stream only: the status line is set and the listeners are
// called for each failure, even an identical one.
void Form1::report_error(const std::string& message) {
  controls_.set_text(C::open_first_free_device_succcess, message);
  controls_.set_tool_tip(C::open_first_free_device_succcess, 0, message);
  // A dead adapter fails every tick: say it once until something else happens.
  if (message != last_reported_) say(message);
  last_reported_ = message;
  call_listeners(listeners_, [&](PanelListener& l) { l.adapter_error(message); });
}

void Form1::say(const std::string& line) { errors_ << "qlm6610-panel: " << line << std::endl; }

// Only the text decides what is news; a changed tip is stored silently. Passing nullopt forgets
// the condition, so the same failure after a good transfer is said again.
void Form1::set_transfer_condition(std::optional<StatusText> condition) {
  // Said on the error stream when it starts or changes, not on every tick.
  const bool news = condition && (!transfer_condition_ || transfer_condition_->text != condition->text);
  if (news) say(condition->text);
  transfer_condition_ = std::move(condition);
}

void Form1::show_condition() {
  const StatusText& shown =
      bus_condition_ ? *bus_condition_ : transfer_condition_ ? *transfer_condition_ : open_outcome_;
  controls_.set_text(C::open_first_free_device_succcess, shown.text);
  controls_.set_tool_tip(C::open_first_free_device_succcess, 0, shown.tip);
}

void Form1::add_listener(PanelListener& listener) { listeners_.push_back(&listener); }

// A listener added twice is stored twice, and one removal drops both entries; removing an unknown
// one changes nothing.
void Form1::remove_listener(PanelListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void Form1::adapter_notice(const AdapterNotice& notice) {
  using K = AdapterNotice::Kind;
  say(notice.text);
  switch (notice.kind) {
    case K::kDiagnostic:
      if (!open_reasons_.empty()) open_reasons_ += '\n';
      open_reasons_ += notice.text;
      open_outcome_.tip = open_reasons_;
      // Returns without a redraw: the longer tip appears when show_condition() next shows the open
      // outcome.
      return;
    case K::kBusNotResponding:
      bus_condition_ = StatusText{std::string(kBusNotRespondingText), notice.detail};
      break;
    case K::kBusResponding:
    case K::kAdapterBack:
      bus_condition_.reset();
      break;
    case K::kAdapterGone:
      return;  // its transfers raise errors, which the status line shows
  }
  show_condition();
}

void Form1::Form_Load() {
  // Without an open adapter the panel stays idle; that includes an adapter
  // that raised an error while being listed or opened.
  bool opened = false;
  open_outcome_ = {std::string(kNotFoundText), open_reasons_};  // also when the open raises
  guarded([&] {
    opened = frmUSB().OpenFirstFreeDevice() != 0;
    // Built again because the open may have added diagnostics to open_reasons_ through
    // adapter_notice.
    open_outcome_ = {std::string(opened ? kFoundText : kNotFoundText), open_reasons_};
    // Leaves only the lambda; guarded() still goes on to show the not-found text.
    if (!opened) return;
    int16_t on = 1;
    frmUSB().Set_LX5500_EEVccBit(on);
    // Timer1 runs from creation; enabling it again changes nothing.
  });
  // opened is already true if the EEVcc call raises, so the mode list then stays enabled.
  if (!opened) controls_.set_enabled(C::mode_list, false);
  bus_address_value_ = 2;
}

void Form1::Form_Unload() {
  guarded([&] { frmUSB().CloseDevice(); });
  // Outside guarded(), so it runs even when CloseDevice raises.
  unload_frmUSB();
}

void Form1::I2CAddress_Click() {
  // Positions count from 0: the entry "5" is position 4 and gives (4 + 1) * 2 = 10. With nothing
  // selected, -1 gives 0.
  bus_address_value_ = static_cast<int16_t>((controls_.selected(C::I2CAddress) + 1) * 2);
}

void Form1::mode_list_Click() {
  guarded([&] {
    const int mode = controls_.selected(C::mode_list);
    if (mode >= 0 && mode < kModeCount) {
      // Blocks until the user closes the message, so no control is enabled for the new mode before
      // then.
      prompt_.show_message(mode_message(mode));
      call_listeners(listeners_, [&](PanelListener& l) { l.mode_picked(mode); });
      const auto table = enabling_table();
      // Single controls are set first, then the per-port ones port by port.
      for (const EnablingRow& row : table)
        if (control_info(row.control).count == 1) controls_.set_enabled(row.control, row.enabled[mode]);
      for (int port = 0; port < kPortCount; ++port)
        for (const EnablingRow& row : table)
          if (control_info(row.control).count == kPortCount)
            controls_.set_enabled(row.control, port, row.enabled[mode]);
    }
    // From here on the steps also run without a valid mode: auto read goes off and one read cycle
    // is made.
    auto_read_flag_ = kFalse;
    // Needed even before auto read was ever used: the caption at creation is "Enable Auto Read",
    // and auto_read_Click compares the exact spelling.
    controls_.set_text(C::auto_read, kEnableAutoRead);
    controls_.set_enabled(C::auto_read, true);
    controls_.set_enabled(C::read_from_device_register_0, true);
    read_cycle();
  });
}

// The caption itself is the on/off state tested here, so it must change together with
// auto_read_flag_. Reading by hand is disabled while auto read is on.
void Form1::auto_read_Click() {
  if (controls_.text(C::auto_read) == kEnableAutoRead) {
    auto_read_flag_ = kTrue;
    controls_.set_text(C::auto_read, kDisableAutoRead);
    controls_.set_enabled(C::read_from_device_register_0, false);
  } else {
    auto_read_flag_ = kFalse;
    controls_.set_text(C::auto_read, kEnableAutoRead);
    controls_.set_enabled(C::read_from_device_register_0, true);
  }
}

void Form1::Timer1_Timer() {
  guarded([&] {
    // The keep-alive: a byte read at bus address value 1, register byte 0,
    // whatever address the user chose; status and byte are dropped.
    int16_t data = 0;
    link().MiscCommand(kMiscByteRead, 1, 0, data);
    // Not reached when the keep-alive raises, so a failing adapter gives one error per tick, not a
    // read cycle as well.
    if (auto_read_flag_ == kTrue) read_cycle();
  });
}

void Form1::read_from_device_register_0_Click() {
  guarded([&] { read_cycle(); });
}

// Has no guard of its own: callers run it inside guarded(), which catches its errors and shows the
// condition set here.
void Form1::read_cycle() {
  const Reading reading = run_read_cycle(controls_, bus_address_value_, link());
  if (reading.failed_count() == 0)
    set_transfer_condition(std::nullopt);
  else
    set_transfer_condition(StatusText{read_failure_text(reading), read_failure_tip(reading)});
  call_listeners(listeners_, [&](PanelListener& l) { l.read_cycle_completed(reading); });
}

void Form1::write(int register_number, int port) {
  guarded([&] {
    const auto written = write_register(controls_, bus_address_value_, link(), register_number, port);
    // An empty result means that nothing was sent. Listeners are not told, but the refusal is kept
    // as the transfer condition, so the status line shows it; port index 0 reads as "port 1".
    if (!written) {
      const std::string refused =
          "Nothing written: no function is selected for port " + std::to_string(port + 1);
      set_transfer_condition(StatusText{refused, refused});
      return;
    }
    call_listeners(listeners_, [&](PanelListener& l) {
      l.register_written(written->register_byte, written->value, written->status);
    });
    if (written->status == 0)
      set_transfer_condition(std::nullopt);
    else
      set_transfer_condition(StatusText{write_failure_text(register_number, written->status),
                                        write_failure_tip(*written, bus_address_value_)});
  });
}

// These registers are not per port, so the port is a plain 0.
void Form1::write_to_register_01_Click() { write(kRegGlobalControl, 0); }
void Form1::write_to_register_1111_Click() { write(kRegTest, 0); }

void Form1::write_to_register_10_Click(int16_t index) {
  // An index outside 0 to kPortCount - 1 is ignored without a message.
  if (index >= 0 && index < kPortCount) write(kRegFunction, index);
}

void Form1::write_to_register_11_Click(int16_t index) {
  if (index >= 0 && index < kPortCount) write(kRegPortControl, index);
}

// Changes the model only; nothing is sent to the chip until a write handler runs.
void Form1::user_set_checked(ControlId id, int element, bool checked) {
  controls_.set_checked(id, element, checked ? 1 : 0);
}

void Form1::user_select(ControlId id, int element, int position) {
  controls_.set_selected(id, element, position);
}

void Form1::display_class(const uint8_t& port, const uint8_t& code) {
  if (port >= kPortCount) return;
  // The qlm:: is required: the member of the same name hides the free function.
  qlm::display_class(controls_, port, code);
}

void Form1::display_fault(const uint8_t& port, const uint8_t& code) {
  if (port >= kPortCount) return;
  qlm::display_fault(controls_, port, code);
}

void Form1::display_detect_status(const uint8_t& port, const uint8_t& code) {
  if (port >= kPortCount) return;
  qlm::display_detect_status(controls_, port, code);
}

}  // namespace qlm
