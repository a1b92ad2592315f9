#pragma once
// Where a module the exporter reads is: `BUS:ADDRESS` (a bus as --bus takes
// it, the chip's 7-bit address) or `sim:ADDRESS` for a simulated module.
#include <optional>
#include <string>
#include <string_view>

namespace qlm {

struct ModuleAddress {
  bool simulated = false;
  std::string bus;  // as given; empty: the first free USB bridge
  int address = 1;  // 7-bit, kFirstAddress..kLastAddress

  // The `bus` label of the module's series.
  std::string bus_label() const;
  // "sim:1", "/dev/i2c-3:5", "first free bridge:1": for messages.
  std::string text() const;
  friend bool operator==(const ModuleAddress&, const ModuleAddress&) = default;
};

inline constexpr std::string_view kSimulatedBus = "sim";
// The bus label of the default module when no bus was named.
inline constexpr std::string_view kFirstFreeBus = "first-free";

// `text` split at its last colon, so a bus name may itself hold colons.
// `simulate`: whether sim:ADDRESS is allowed. On failure `error` says why.
std::optional<ModuleAddress> parse_module_address(std::string_view text, bool simulate,
                                               std::string& error);

}  // namespace qlm
