// Looks at the running Windows panel from outside, as a user's tool would:
// finds its window by title, reads its controls back from the real windows
// (class, text, place and size, enabled and visible) and compares them with
// the layout, text and enabling tables; and acts on it with real mouse input.
// Prints one line per difference and exits 1 when there is any.
//
//   panel_probe check MODE   MODE: -1 before any pick, else 0 to 2 (the mode
//                            picked last): every control against the tables
//   panel_probe pick MODE    clicks the mode's row, then OK in the jumper box,
//                            and waits until the pick's read has shown
//   panel_probe client       prints the client area's origin on the screen, its size and DPI
//   panel_probe captions     prints where each painted caption, heading and row label is on
//                            the screen, the part of it no control covers, how it is aligned
//                            and how wide and high its text is: "LEFT TOP RIGHT BOTTOM
//                            FROM TO ALIGN WIDTH HEIGHT TEXT" a line (for a test that looks
//                            at the screen's pixels)
//   panel_probe texts        prints every named control's text, "name=text" a line
//   panel_probe click NAME   clicks control NAME with the mouse once it is enabled
//   panel_probe tip NAME     rests the mouse on control NAME and prints the tool tip that shows
//   panel_probe box-ok       prints where the jumper box's OK is on the screen (exit 1: no box)
//   panel_probe close        closes the panel as its close box does, and waits until it is gone
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "control_id.h"
#include "control_model.h"
#include "form1.h"
#include "form1_window_windows.h"
#include "layout_table.h"
#include "mode_selection.h"
#include "painted_captions_windows.h"
#include "panel_fonts_windows.h"

namespace {

using namespace qlm;
using Clock = std::chrono::steady_clock;
constexpr auto kDeadline = std::chrono::seconds(30);

struct Found {
  HWND window;
  std::string cls;
  std::string text;
  RECT box;  // relative to the parent's client area
  bool enabled;
  bool visible;
};

HWND panel_window() {
  return FindWindowA("QLM6610Panel", "QLM6610 EVM 14-08-2006");
}

std::string text_of(HWND w) {
  wchar_t buffer[512] = {};
  GetWindowTextW(w, buffer, 512);
  char out[1024] = {};
  WideCharToMultiByte(CP_UTF8, 0, buffer, -1, out, sizeof out, nullptr, nullptr);
  return out;
}

std::map<std::string, Found> by_name;
std::vector<Found> unnamed;  // captions, headings, row labels

std::string element_name(ControlId id, int element) {
  const ControlInfo& info = control_info(id);
  std::string name(info.name);
  if (info.count > 1) name += "(" + std::to_string(element) + ")";
  return name;
}

// The name of each frame and control by the dialog ID its window has.
const std::map<int, std::string>& names_by_id() {
  static const std::map<int, std::string> names = [] {
    std::map<int, std::string> m;
    for (std::size_t f = 0; f < frame_layouts().size(); ++f) m[frame_window_id(f)] = std::string(frame_layouts()[f].name);
    for (const ControlInfo& info : all_controls())
      for (int e = 0; e < info.count; ++e) m[control_window_id(info.id, e)] = element_name(info.id, e);
    return m;
  }();
  return names;
}

BOOL CALLBACK collect(HWND w, LPARAM) {
  char cls[64] = {};
  GetClassNameA(w, cls, sizeof cls);
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  Found f{w, cls, text_of(w), r, IsWindowEnabled(w) != 0, IsWindowVisible(w) != 0};
  const auto named = names_by_id().find(GetDlgCtrlID(w));
  if (named != names_by_id().end())
    by_name[named->second] = f;
  else
    unnamed.push_back(f);
  return TRUE;
}

int failures = 0;

template <typename... A>
void fail(const char* format, A... args) {
  std::printf(format, args...);
  std::printf("\n");
  ++failures;
}

const char* expected_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatusLine:
    case ControlKind::kValueLabel: return "Static";
    case ControlKind::kCheckBox:
    case ControlKind::kButton: return "Button";
    case ControlKind::kFunctionList: return "ComboBox";
    case ControlKind::kListBox: return "ListBox";
  }
  return "?";
}

// A box from the tables at `dpi`, as the panel scales it.
RECT scaled(const Box& b, int dpi) {
  const int x = MulDiv(b.x, dpi, 96), y = MulDiv(b.y, dpi, 96);
  return {x, y, x + MulDiv(b.w, dpi, 96), y + MulDiv(b.h, dpi, 96)};
}

bool same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void check_box(const std::string& what, const RECT& got, const RECT& want) {
  if (!same(got, want))
    fail("%s: at %ld,%ld %ldx%ld, not %ld,%ld %ldx%ld", what.c_str(), got.left, got.top,
         got.right - got.left, got.bottom - got.top, want.left, want.top, want.right - want.left,
         want.bottom - want.top);
}

// What a control's enabled state is after `mode` was picked last (-1: none), on
// an adapter that was found.
bool expected_enabled(ControlId id, int mode) {
  if (mode >= 0) {
    for (const EnablingRow& row : enabling_table())
      if (row.control == id) return row.enabled[static_cast<std::size_t>(mode)];
    if (id == ControlId::auto_read || id == ControlId::read_from_device_register_0) return true;
  }
  return control_info(id).enabled_at_creation;
}

std::string expected_text(ControlId id, int element, int mode) {
  if (id == ControlId::open_first_free_device_succcess) return std::string(kFoundText);
  if (id == ControlId::auto_read && mode >= 0) return std::string(kEnableAutoRead);
  static const ControlModel created;
  return created.text(id, element);
}

int check(int mode) {
  HWND panel = panel_window();
  if (!panel) {
    fail("no panel window");
    return 1;
  }
  const int dpi = static_cast<int>(GetDpiForWindow(panel));
  RECT client{};
  GetClientRect(panel, &client);
  check_box("client area", client, scaled({0, 0, kClientWidth, kClientHeight}, dpi));
  if (text_of(panel) != kWindowTitle) fail("title '%s'", text_of(panel).c_str());
  EnumChildWindows(panel, collect, 0);

  for (const FrameLayout& f : frame_layouts()) {
    const auto it = by_name.find(std::string(f.name));
    if (it == by_name.end()) {
      fail("no frame %s", std::string(f.name).c_str());
      continue;
    }
    const Found& got = it->second;
    if (got.cls != "Button" || (GetWindowLongW(got.window, GWL_STYLE) & BS_TYPEMASK) != BS_GROUPBOX)
      fail("%s: not a group box", std::string(f.name).c_str());
    if (got.text != f.caption) fail("%s: caption '%s'", std::string(f.name).c_str(), got.text.c_str());
    check_box(std::string(f.name), got.box, scaled(f.box, dpi));
  }
  for (const ControlInfo& info : all_controls()) {
    const ControlLayout& layout = layout_of(info.id);
    for (int e = 0; e < info.count; ++e) {
      const std::string name = element_name(info.id, e);
      const auto it = by_name.find(name);
      if (it == by_name.end()) {
        fail("no control %s", name.c_str());
        continue;
      }
      const Found& got = it->second;
      if (_stricmp(got.cls.c_str(), expected_class(info.kind)) != 0)
        fail("%s: class %s", name.c_str(), got.cls.c_str());
      HWND parent = GetParent(got.window);
      const std::string parent_text = parent == panel ? "" : text_of(parent);
      const std::string want_parent =
          layout.frame == kOnWindow ? "" : std::string(frame_layouts()[static_cast<std::size_t>(layout.frame)].caption);
      if (parent_text != want_parent) fail("%s: in '%s'", name.c_str(), parent_text.c_str());
      check_box(name, got.box, scaled(element_box(layout, e), dpi));
      if (info.kind == ControlKind::kButton || info.kind == ControlKind::kStatusLine ||
          info.kind == ControlKind::kCheckBox) {
        const std::string want = expected_text(info.id, e, mode);
        if (got.text != want) fail("%s: text '%s', not '%s'", name.c_str(), got.text.c_str(), want.c_str());
      }
      if (info.kind == ControlKind::kListBox || info.kind == ControlKind::kFunctionList) {
        const bool list = info.kind == ControlKind::kListBox;
        const auto count = static_cast<std::size_t>(SendMessageW(got.window, list ? LB_GETCOUNT : CB_GETCOUNT, 0, 0));
        if (count != control_entries(info.id).size()) fail("%s: %zu entries", name.c_str(), count);
      }
      if (got.enabled != expected_enabled(info.id, mode))
        fail("%s: %s", name.c_str(), got.enabled ? "enabled" : "disabled");
      if (!got.visible) fail("%s: hidden", name.c_str());
    }
  }
  // The captions, headings and row labels are painted, not windows of
  // their own (see "captions"): no other window is there.
  for (const Found& f : unnamed)
    fail("a window of no control: %s '%s' at %ld,%ld", f.cls.c_str(), f.text.c_str(), f.box.left, f.box.top);

  std::printf("%d differences at %d DPI\n", failures, dpi);
  return failures == 0 ? 0 : 1;
}

void click_at(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT input[2] = {};
  input[0].type = input[1].type = INPUT_MOUSE;
  input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, input, sizeof(INPUT));
}

void click_center(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  click_at({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
}

template <typename Condition>
bool wait_for(Condition condition) {
  const auto until = Clock::now() + kDeadline;
  while (Clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

HWND control(HWND panel, const std::string& name) {
  by_name.clear();
  unnamed.clear();
  EnumChildWindows(panel, collect, 0);
  const auto it = by_name.find(name);
  return it == by_name.end() ? nullptr : it->second.window;
}

int pick(int mode) {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  HWND list = control(panel, "mode_list");
  // Shown and taking input first (a slow machine shows the window late).
  if (!wait_for([&] { return IsWindowVisible(panel) && IsWindowEnabled(list); }))
    return fail("the mode list is not there to pick from"), 1;
  RECT row{};
  SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(mode), reinterpret_cast<LPARAM>(&row));
  POINT at{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
  ClientToScreen(list, &at);
  HWND box = nullptr;
  auto box_up = [&] { return (box = FindWindowA("#32770", nullptr)) != nullptr && IsWindowVisible(box); };
  // A click that came before the window could take it is made again.
  const auto until = Clock::now() + kDeadline;
  do {
    click_at(at);
    const auto next = Clock::now() + std::chrono::seconds(5);
    while (!box_up() && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (!box && Clock::now() < until);
  if (!box) return fail("no jumper box"), 1;
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) ok = GetDlgItem(box, IDCANCEL);
  wait_for([&] { return IsWindowEnabled(ok) != 0; });
  click_center(ok);
  if (!wait_for([&] { return !IsWindow(box); })) return fail("the box stayed"), 1;
  // The pick ends with its read: the chip's identity shows.
  HWND chip_id = control(panel, "chip_id");
  HWND read = control(panel, "read_from_device_register_0");
  if (!wait_for([&] { return !text_of(chip_id).empty() && IsWindowEnabled(read); }))
    return fail("no read after the pick"), 1;
  return 0;
}

// Where the jumper box's OK is on the screen, when the box is up.
int box_ok() {
  HWND box = FindWindowA("#32770", nullptr);
  if (!box || !IsWindowVisible(box)) return 1;
  HWND ok = GetDlgItem(box, IDOK);
  if (!ok) ok = GetDlgItem(box, IDCANCEL);
  RECT r{};
  GetWindowRect(ok, &r);
  std::printf("%ld %ld\n", (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  return 0;
}

// Every named control's text, one "name=text" a line.
int texts() {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  control(panel, "");
  for (const auto& [name, found] : by_name) std::printf("%s=%s\n", name.c_str(), found.text.c_str());
  return 0;
}

// A click with the mouse on the middle of control NAME, once it is enabled;
// waits until the window has taken it.
int click_control(const std::string& name) {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  HWND target = control(panel, name);
  if (!target) return fail("no control %s", name.c_str()), 1;
  if (!wait_for([&] { return IsWindowEnabled(target) != 0; })) return fail("%s stays disabled", name.c_str()), 1;
  click_center(target);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(panel, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
  return 0;
}

int tip(const std::string& name) {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  HWND target = control(panel, name);
  if (!target) return fail("no control %s", name.c_str()), 1;
  DWORD process = 0;
  GetWindowThreadProcessId(panel, &process);
  RECT r{};
  GetWindowRect(target, &r);
  std::pair<DWORD, HWND> found{process, nullptr};
  const auto until = Clock::now() + kDeadline;
  // The mouse moves onto the control and rests there until its tip shows
  // (moved again now and then: a tip shows once per arrival).
  std::string shown;
  for (int step = 0; shown.empty() && Clock::now() < until; ++step) {
    SetCursorPos(r.left + 2 + step % 3, (r.top + r.bottom) / 2);
    INPUT move{};
    move.type = INPUT_MOUSE;
    move.mi.dwFlags = MOUSEEVENTF_MOVE;
    move.mi.dx = 1;
    SendInput(1, &move, sizeof move);
    for (int i = 0; i < 50 && shown.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      found.second = nullptr;
      EnumWindows(
          [](HWND w, LPARAM data) -> BOOL {
            auto* want = reinterpret_cast<std::pair<DWORD, HWND>*>(data);
            char cls[64] = {};
            GetClassNameA(w, cls, sizeof cls);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == want->first && _stricmp(cls, "tooltips_class32") == 0 && IsWindowVisible(w)) {
              want->second = w;
              return FALSE;
            }
            return TRUE;
          },
          reinterpret_cast<LPARAM>(&found));
      // A tool tip's text is what it answers WM_GETTEXT (its window's own is "").
      if (found.second) {
        wchar_t text[512] = {};
        DWORD_PTR got = 0;
        SendMessageTimeoutW(found.second, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000, &got);
        char utf8[1024] = {};
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
        shown = utf8;
      }
    }
  }
  if (shown.empty()) return fail("no tip shows on %s", name.c_str()), 1;
  std::printf("%s\n", shown.c_str());
  return 0;
}

int close_panel() {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  PostMessageW(panel, WM_CLOSE, 0, 0);
  return wait_for([] { return panel_window() == nullptr; }) ? 0 : (fail("the panel stayed"), 1);
}

int captions() {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  control(panel, "");
  const int dpi = static_cast<int>(GetDpiForWindow(panel));
  const HFONT font = make_text_font(dpi);
  const HDC screen = GetDC(nullptr);
  const HGDIOBJ before = SelectObject(screen, font);
  for (const PaintedCaption& caption : painted_captions()) {
    HWND parent = panel;
    if (caption.frame != kOnWindow) {
      const auto it = by_name.find(std::string(frame_layouts()[static_cast<std::size_t>(caption.frame)].name));
      if (it == by_name.end()) return fail("no frame %d", caption.frame), 1;
      parent = it->second.window;
    }
    RECT place = caption_rect(caption, dpi);
    SIZE text{};
    GetTextExtentPoint32W(screen, caption.text.c_str(), static_cast<int>(caption.text.size()), &text);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    // The line its text is drawn in (centred in the box's height), but where
    // a control stands over one end of it ("Write" beside its buttons).
    const LONG line_top = place.top + (place.bottom - place.top - metrics.tmHeight) / 2;
    const RECT line{place.left, line_top, place.right, line_top + metrics.tmHeight};
    LONG from = place.left, to = place.right;
    for (const auto& [name, f] : by_name) {
      RECT overlap{};
      if (GetParent(f.window) != parent || !IntersectRect(&overlap, &f.box, &line)) continue;
      if (f.box.left > place.left)
        to = std::min(to, f.box.left);
      else
        from = std::max(from, f.box.right);
    }
    MapWindowPoints(parent, HWND_DESKTOP, reinterpret_cast<POINT*>(&place), 2);
    POINT origin{0, 0};
    ClientToScreen(parent, &origin);
    const char* align = caption.align == Align::kLeft ? "left" : caption.align == Align::kRight ? "right" : "center";
    char utf8[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, caption.text.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%ld %ld %ld %ld %ld %ld %s %ld %ld %s\n", place.left, place.top, place.right, place.bottom,
                origin.x + from, origin.x + to, align, text.cx, metrics.tmHeight, utf8);
  }
  SelectObject(screen, before);
  ReleaseDC(nullptr, screen);
  DeleteObject(font);
  return 0;
}

int client() {
  HWND panel = panel_window();
  if (!panel) return fail("no panel window"), 1;
  RECT r{};
  GetClientRect(panel, &r);
  POINT origin{0, 0};
  ClientToScreen(panel, &origin);
  std::printf("%ld %ld %ld %ld %u\n", origin.x, origin.y, r.right, r.bottom, GetDpiForWindow(panel));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  const std::string verb = argc > 1 ? argv[1] : "";
  const int mode = argc > 2 && verb != "click" && verb != "tip" ? std::atoi(argv[2]) : -1;
  if (verb == "check") return check(mode);
  if (verb == "pick") return pick(mode);
  if (verb == "client") return client();
  if (verb == "captions") return captions();
  if (verb == "close") return close_panel();
  if (verb == "box-ok") return box_ok();
  if (verb == "texts") return texts();
  if (verb == "click" && argc > 2) return click_control(argv[2]);
  if (verb == "tip" && argc > 2) return tip(argv[2]);
  std::fprintf(stderr, "usage: panel_probe check MODE | pick MODE | client | captions | texts | click NAME | box-ok | close\n");
  return 2;
}
