#pragma once
// The panel's layout as data: every group frame, every control with its
// position and size, and every caption label (row labels and column
// headings). Pixels; positions inside a frame are relative to the frame.
#include <array>
#include <span>
#include <string_view>

#include "control_id.h"

namespace qlm {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
};

enum class Align : uint8_t { kLeft, kRight, kCenter };

// Frames by index into frame_layouts(); controls on the window itself use kOnWindow.
inline constexpr int kOnWindow = -1;

struct FrameLayout {
  std::string_view name;     // "Frame1"
  std::string_view caption;  // "Register 0000"
  Box box;                   // on the window
};

// The caption label standing in front of a control's row.
struct RowLabel {
  std::string_view text;  // "" when the control has none
  int x = 0;
  int w = 0;
  Align align = Align::kRight;
};

// What a control shows of the chip, or which register its button writes.
// Named once, in the control's layout row; field_controls.h finds the
// control of each field and measurement from it.
struct Shows {
  enum class What : uint8_t { kNothing, kField, kActive, kRaw, kConverted, kWrites };
  What what = What::kNothing;
  FieldId field = FieldId::chip_id;                   // kField
  Measurement measurement = Measurement::kResistance;  // kActive, kRaw, kConverted
  const Conversion* conversion = nullptr;             // kConverted
  int register_number = -1;                           // kWrites
};
constexpr Shows field(FieldId f) { return {Shows::What::kField, f}; }
constexpr Shows active_flag(Measurement m) { return {Shows::What::kActive, {}, m}; }
constexpr Shows raw_count(Measurement m) { return {Shows::What::kRaw, {}, m}; }
constexpr Shows converted(const Conversion& c) { return {Shows::What::kConverted, {}, measurement_of(c), &c}; }
constexpr Shows writes(int register_number) { return {Shows::What::kWrites, {}, {}, nullptr, register_number}; }

// The first mode that enables a control (mode selection's enabling table);
// kNotByMode: mode selection leaves it alone.
enum class EnabledFrom : uint8_t { kNotByMode, kSemiAuto, kPowerManagement };

struct ControlLayout {
  ControlId id;
  int frame;                          // index into frame_layouts(), or kOnWindow
  std::array<int, kPortCount> x;      // x of element 0..3; singles use x[0]
  int y, w, h;
  RowLabel label;
  Shows shows = {};
  EnabledFrom enabled_from = EnabledFrom::kNotByMode;
  // What the control is, for assistive tools, when its row label does not say
  // it (a raw reading stands behind the flags' label); "" = the row label.
  std::string_view role = {};
};

enum class HeadingKind : uint8_t {
  kPortDigits,  // "1" to "4", 9 px wide
  kPortNames,   // "Port 1" to "Port 4", 33 px wide
};

// A row of four column headings, one per port, 17 px high.
struct HeadingRow {
  int frame;
  HeadingKind kind;
  int y;
  std::array<int, kPortCount> x;
};

// A caption that is neither a row label nor a port heading.
struct CaptionLayout {
  std::string_view name;  // its own name, or "" for a generic one
  int frame;
  std::string_view text;
  Box box;
  Align align;
};

inline constexpr int kColumnHeadingHeight = 17;
inline constexpr int kDigitHeadingWidth = 9;
inline constexpr int kPortHeadingWidth = 33;
inline constexpr int kRowLabelHeight = 17;

inline constexpr std::string_view kWindowTitle = "QLM6610 EVM 14-08-2006";
inline constexpr int kClientWidth = 781;
inline constexpr int kClientHeight = 671;
inline constexpr int kTimerIntervalMs = 1000;

std::span<const FrameLayout> frame_layouts();
std::span<const ControlLayout> control_layouts();
std::span<const HeadingRow> heading_rows();
std::span<const CaptionLayout> caption_layouts();

// The layout of one control; every ControlId has exactly one.
const ControlLayout& layout_of(ControlId id);

// The box of element `element` of a control, relative to its frame (or window).
Box element_box(const ControlLayout& layout, int element);
// The box of a control's row label, relative to its frame; w == 0 when it has none.
Box row_label_box(const ControlLayout& layout);
// Text and box of heading `port` of a heading row.
std::string_view heading_text(HeadingKind kind, int port);
Box heading_box(const HeadingRow& row, int port);

}  // namespace qlm
