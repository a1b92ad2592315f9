#pragma once
// A randomized event driver over the panel and the simulated module. Each step
// is one user event, timer tick or adapter fault, delivered by a front end
// (straight to the handlers, or as Qt input to the real window); a mode pick
// may see ticks while its jumper box is up. After each event, and after each
// of those nested ticks, the driver checks what the panel shows and what it
// sent against the panel's rules. A session is load, steps, close; the first
// broken rule stops it.
#include <cstdint>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "choices.h"
#include "form1.h"
#include "front_end.h"
#include "recording_adapter.h"
#include "simulated_module.h"

namespace qlm::reliability {

// Rules the driver holds the panel to beyond its checks of every event.
struct DriverRules {
  // After a read cycle in which reads failed the status line does not say
  // "USB to I2C interface found"; a later clean cycle puts it back.
  bool read_failures_on_status_line = true;
};

class PanelDriver {
 public:
  // Without a front end the driver calls the handlers itself.
  explicit PanelDriver(Choices& choices, PanelFrontEnd* front_end = nullptr,
                       DriverRules rules = {});
  ~PanelDriver();
  PanelDriver(const PanelDriver&) = delete;
  PanelDriver& operator=(const PanelDriver&) = delete;

  // Makes the module (sometimes pulled before load), installs the recording
  // backend, creates the panel and runs its load handler.
  bool open_session();
  // One random event and the checks after it.
  bool step();
  // The panel's unload: the adapter is closed and the host destroyed.
  bool close_session();

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // The latest events, oldest first, one per line.
  std::string history() const;
  long events() const { return events_; }

  // What the events exercised, so a run can show it reached the paths.
  struct Coverage {
    long decoded_cycles = 0;  // whole read cycles checked field by field
    long cut_cycles = 0;      // cycles ended by a raised error
    long writes = 0;
    long refused_writes = 0;
    long raised = 0;          // events in which the adapter raised
    long skipped = 0;         // events on a disabled control
    long nested_ticks = 0;    // ticks while a jumper box was up
    long failed_read_cycles = 0;  // cycles with reads that returned a failure
    long sessions = 0;
  };
  const Coverage& coverage() const { return coverage_; }

 private:
  enum class Event {
    kTick, kRead, kModePick, kAddressPick, kWrite01, kWrite1111, kWrite10, kWrite11,
    kCheckBox, kFunctionList, kAutoRead,
    kFailTransfers, kStopFailing, kRaiseAt, kDisappear, kReappear,
  };

  Event pick_event();
  void note(std::string text);
  // The user cannot use a disabled control: the event does nothing.
  void skip(const std::string& control);
  bool fail(const std::string& what);
  bool check_after(Event event, bool write_refused);
  // `first`: the first call of the handler being checked.
  bool check_common(std::size_t first = 0);
  bool check_enabling();
  bool check_auto_read_state();
  bool check_value_labels();
  bool check_status_after_error(std::size_t first);
  bool check_tick(std::size_t first);
  bool check_read_cycle(std::size_t first);
  bool check_read_failures_shown(std::size_t first, std::size_t count, bool cut);
  void snapshot_detect_status();
  // The ticks that arrive while a mode pick's jumper box is up.
  void ticks_under_the_box();
  bool check_decoded(std::size_t first);
  bool check_write(int register_number, int port, int16_t expected);
  bool do_write(Event event, int register_number, int port);

  Choices& choices_;
  std::unique_ptr<PanelFrontEnd> own_front_end_;
  PanelFrontEnd& front_end_;
  DriverRules rules_;
  std::unique_ptr<SimulatedModule> sim_;
  uint64_t clock_ms_ = 0;
  std::vector<RecordedCall> log_;
  std::ostringstream errors_;
  std::unique_ptr<Form1> form_;

  // What the panel's rules say its state must be.
  int last_mode_ = -1;         // last valid mode picked, -1 before any
  bool mode_clicked_ = false;  // any click of the mode list, valid or not
  int16_t expected_flag_ = kFalse;
  int16_t expected_bus_ = 2;
  bool mode_list_usable_ = false;

  // Snapshot before the event: the detection-status texts the class step sees.
  std::string detect_before_[4];
  ControlModel controls_before_;  // as the step or tick found them: a failed control read keeps them
  int prompts_before_ = 0;
  int pending_prompt_mode_ = -1;
  bool skipped_ = false;
  // Where the mode pick's own read cycle starts, after any nested ticks.
  std::size_t pick_cycle_first_ = 0;
  // The open outcome was "found", and the status line now shows failed reads.
  bool opened_found_ = false;
  bool read_failures_shown_ = false;

  Coverage coverage_;
  std::string failure_;
  std::deque<std::string> recent_;
  long events_ = 0;
};

}  // namespace qlm::reliability
