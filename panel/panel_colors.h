#pragma once
// The value labels' colours, for every view of the panel.
#include <cstdint>

namespace qlm {

struct PanelColor {
  uint8_t red, green, blue;
  // Windows' COLORREF: 0x00BBGGRR.
  constexpr uint32_t rgb() const {
    return static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(blue) << 16;
  }
};

inline constexpr PanelColor kValueBackgroundColor{0, 0, 0};
inline constexpr PanelColor kValueTextColor{255, 128, 0};
// Disabled value labels: the same hue at 60 %, still readable on black.
inline constexpr PanelColor kValueTextDisabledColor{153, 77, 0};

}  // namespace qlm
