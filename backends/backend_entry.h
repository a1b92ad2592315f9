#pragma once
// What a backend tells the programs about itself, in one entry: its name, the
// option that chooses it with its help, which other options go with it, its
// factory, and how `qlm6610 list` shows what it offers. The command lines of
// both programs, the factory and `list` read the entries; none of them names
// a backend of its own accord. The entries are listed in
// backends/CMakeLists.txt (QLM_BACKENDS) and reached through
// registered_backends.h, which the build makes from that list.
#include <span>
#include <string>
#include <string_view>

#include "backend_factory.h"

namespace qlm {

// A value option of one backend's own (--simulate-delay MS).
struct BackendSetting {
  std::string_view option;      // "--simulate-delay"
  std::string_view value_name;  // "MS"
  std::string_view help;
  // What it does, for the line when it is given without its backend's option:
  // "--simulate-delay paces the simulated module and needs --simulate".
  std::string_view does;
  // Reads the text given into `options`: the usage error's one line, or "".
  std::string (*read)(const std::string& text, BackendOptions& options);
};

struct BackendEntry {
  std::string_view name = {};  // as messages and tests call it
  // The switch that chooses it on both programs' command lines, and its help;
  // empty for a backend that is only ever the system's default (i2c-dev).
  std::string_view option = {};
  std::string_view help = {};
  // Whether it opens real bridges. --bus and --first-bridge name a real
  // adapter: they go with such a backend and conflict with the option of one
  // that opens none.
  bool real_bridges = true;
  // What its option does, for the line of such a conflict: "--hid chooses
  // real bridges and cannot be used with --simulate".
  std::string_view option_does = {};
  std::span<const BackendSetting> settings = {};
  // The untraced control's maker, or the one line why the options cannot be
  // used (a --bus naming no bus, or several).
  BackendChoice (*choose)(const BackendOptions& options) = nullptr;
  // What it offers: every adapter with `every_bus` (`list --all`), else the
  // ones it would open.
  AdapterList (*list)(const BackendOptions& options, bool every_bus) = nullptr;
  // `list`'s line for one adapter, before ": " and its adapter name.
  std::string (*list_label)(const OfferedAdapter& adapter) = nullptr;
  // What `list` adds when it finds nothing, without and with --all; empty:
  // nothing (a backend whose list is never empty but for a reason it says).
  std::string_view none_found = {};
  std::string_view none_found_on_any_bus = {};
};

// The free adapters of a backend that has no buses to choose from: its
// control's own ListFreeDevices. `usb`: what `list --json` says of each.
AdapterList free_devices(const BackendEntry& entry, const BackendOptions& options, bool usb);

}  // namespace qlm
