#pragma once
// The one place where a program gets a backend: chooses the backend that the
// adapter host's control is made from, checks the options that backend takes
// (--bus), and wraps the control in the call trace when one is asked for.
// Every call into the control passes the one object made here. It also lists
// what a backend offers (`qlm6610 list`), so that no program reaches into a
// backend of its own accord.
#include <chrono>
#include <string>
#include <vector>

#include "adapter_host.h"
#include "adapter_notice.h"
#include "hid_adapter.h"
#include "linux_i2c_adapter.h"
#include "simulated_module.h"
#include "text_output.h"

namespace qlm {

struct BackendEntry;  // backend_entry.h

struct BackendOptions {
  // The backend (an entry of registered_backends.h); null: the system's
  // backend of real bridges, hardware_backend().
  const BackendEntry* backend = nullptr;
  std::string bus;  // --bus as given: the bus or bridge to open; empty: the first free
  LinuxI2cSettings linux_i2c;   // its bus is `bus`; its notices are set from `notices`
  HidSettings hid;              // its bridge is `bus`; notices as for linux_i2c
  SimulatedModuleOptions simulated;  // the chip's address, the seed, the clock; notices as above
  // Wall time each bus transfer of the simulated module takes, as through a
  // slow bridge (bridge_timing.h); 0: at once.
  std::chrono::microseconds simulated_transfer_time{0};
  TextOutput* trace = nullptr;  // not owned; outlives the host
  AdapterNoticeSink notices;    // what the backend has to tell the user; may be empty
};

struct BackendChoice {
  AdapterFactory factory;  // empty when the options cannot be used
  std::string error;       // then one line that says why (a --bus naming no bus, or several)
};

BackendChoice choose_backend(BackendOptions options);

// One adapter the chosen backend offers.
struct OfferedAdapter {
  std::string name;     // as the backend opens it
  std::string node;     // /dev/i2c-N; empty for the simulated module and HID bridges
  std::string adapter;  // the kernel's name of the bus, else the name
  bool usb = false;
};

struct AdapterList {
  std::vector<OfferedAdapter> adapters;
  std::string error;  // one line when the options cannot be used (a --bus naming nothing)
};

// What the backend offers: the i2c-dev buses (those of bridge drivers only, as opening takes, unless
// `every_bus` or --bus names one, held or not), the free HID bridges, or the
// simulated module.
AdapterList list_adapters(const BackendOptions& options, bool every_bus);

// The backend of real bridges when the command line names none: i2c-dev on
// Linux; the HID backend where the kernel offers no I2C adapters (Windows).
const BackendEntry& hardware_backend();

// The backend the options choose: theirs, or hardware_backend().
const BackendEntry& chosen_backend(const BackendOptions& options);

}  // namespace qlm
