#pragma once
// The main panel's behaviour: its two state fields and one handler per event,
// over the model of its controls. No toolkit here: the window forwards its
// events to these handlers and mirrors the model after each one.
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapter_notice.h"
#include "control_model.h"
#include "panel_listener.h"

namespace qlm {

class AdapterControl;

// Shows a mode's jumper instruction and waits until the user closes it.
class MessagePrompt {
 public:
  virtual ~MessagePrompt() = default;
  virtual void show_message(std::string_view text) = 0;
};

inline constexpr int16_t kTrue = -1;
inline constexpr int16_t kFalse = 0;

inline constexpr std::string_view kFoundText = "USB to I2C interface found";
inline constexpr std::string_view kNotFoundText = "Unable to find USB to I2C interface";
inline constexpr std::string_view kEnableAutoRead = "Enable auto read";
inline constexpr std::string_view kDisableAutoRead = "Disable auto read";
inline constexpr std::string_view kAdapterErrorPrefix = "Adapter error: ";

class Form1 final : public PanelObservable {
 public:
  // `errors` receives every reported error, one line each.
  Form1(MessagePrompt& prompt, std::ostream& errors);

  ControlModel& controls() { return controls_; }
  const ControlModel& controls() const override { return controls_; }

  int16_t bus_address_value() const { return bus_address_value_; }
  int16_t auto_read_flag() const { return auto_read_flag_; }

  // Events. Each runs to completion; an error raised by the adapter ends the
  // handler and is reported on the status line and on the error stream.
  void Form_Load();
  void Form_Unload();
  void I2CAddress_Click();
  void mode_list_Click();
  void auto_read_Click();
  void Timer1_Timer();
  void read_from_device_register_0_Click();
  void write_to_register_01_Click();
  void write_to_register_1111_Click();
  void write_to_register_10_Click(int16_t index);
  void write_to_register_11_Click(int16_t index);

  // Listeners hear what the panel did; each must outlive the panel or be removed.
  void add_listener(PanelListener& listener) override;
  void remove_listener(PanelListener& listener) override;

  // What the backend reports outside the calls' results (see AdapterNotice);
  // shown on the status line and its tool tip, and on the error stream.
  void adapter_notice(const AdapterNotice& notice);

  // What the user changes on a control, as the window reports it.
  void user_set_checked(ControlId id, int element, bool checked);
  void user_select(ControlId id, int element, int position);

  void display_class(const uint8_t& port, const uint8_t& code);
  void display_fault(const uint8_t& port, const uint8_t& code);
  void display_detect_status(const uint8_t& port, const uint8_t& code);

 private:
  // A status-line text with its tool tip.
  struct StatusText {
    std::string text;
    std::string tip;
  };

  template <typename Body>
  void guarded(Body&& body);
  void report_error(const std::string& message);
  void say(const std::string& line);
  // The transfers of the latest handler went wrong (or, with nullopt, well).
  void set_transfer_condition(std::optional<StatusText> condition);
  // The status line shows the current condition: a bus that does not answer,
  // else the latest handler's failed transfers, else the open outcome.
  void show_condition();
  void read_cycle();
  void write(int register_number, int port);
  AdapterControl& link();

  MessagePrompt& prompt_;
  std::ostream& errors_;
  ControlModel controls_;
  std::vector<PanelListener*> listeners_;
  std::string last_reported_;
  StatusText open_outcome_;
  std::string open_reasons_;  // the backend's diagnostics, one per line
  std::optional<StatusText> transfer_condition_;
  std::optional<StatusText> bus_condition_;

  int16_t bus_address_value_ = 0;
  int16_t auto_read_flag_ = kFalse;
};

}  // namespace qlm
