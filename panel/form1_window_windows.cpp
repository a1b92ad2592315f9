#include "form1_window_windows.h"

#include <commctrl.h>

#include <array>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "layout_table.h"
#include "panel_colors.h"
#include "painted_captions_windows.h"
#include "panel_fonts_windows.h"
#include "wide_text_windows.h"
#include "windows_message_prompt.h"

namespace qlm {

namespace {

constexpr wchar_t kClassName[] = L"QLM6610Panel";
constexpr UINT kWorkMessage = WM_APP + 1;  // work the panel's thread sent: one item each
constexpr UINT_PTR kTimerId = 1;
// The tool tips' window is made once the window has painted first (timers
// come after painting): no tip is wanted sooner, and under wine the window
// costs some 7 ms.
constexpr UINT_PTR kMakeTipsTimerId = 2;
constexpr int kBaseDpi = 96;
// A drop-down list opens on up to this many entries before it scrolls.
constexpr int kDropDownRows = 16;
// What a drop-down list's selection field adds to its item height (its edge),
// before it is measured.
constexpr int kComboEdge = 6;

// Input the user makes on a window: held while a handler runs.
bool is_user_input(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST);
}

}  // namespace

struct Form1WindowsWindow::Impl {
  Form1& form;
  WindowsMessagePrompt& prompt;
  HINSTANCE instance;
  PanelThread* thread = nullptr;
  HWND window = nullptr;
  HWND tips = nullptr;
  int dpi = kBaseDpi;
  HFONT font = nullptr;
  HFONT value_font = nullptr;
  HBRUSH value_background = nullptr;

  // Every window placed from the tables, with its box at 96 DPI (relative to
  // its parent), so that a change of DPI can place them again.
  struct Placed {
    HWND window;
    Box box;
    int drop_rows = 0;  // drop-down lists: the rows below the selection field
    int list_rows = 0;  // list boxes: the rows that fill its height
  };
  std::vector<Placed> placed;
  // A drop-down list's field height and the item height that gives it, at
  // the current DPI and font.
  struct FieldHeight {
    int height = -1;
    int item = 0;
  };
  mutable FieldHeight field_measured;
  std::vector<HWND> frames;
  std::array<std::array<HWND, kPortCount>, kControlCount> controls{};
  std::array<std::array<ControlState, kPortCount>, kControlCount> shown{};
  std::array<std::array<std::string, kPortCount>, kControlCount> shown_tips{};
  std::array<std::array<bool, kPortCount>, kControlCount> has_tip{};
  uint64_t mirrored_generation = 0;
  bool mirroring = false;

  // What the panel's thread sent, taken one item per kWorkMessage.
  std::mutex work_mutex;
  std::deque<std::function<void()>> work;

  HWND list_pressed = nullptr;  // the list box the left button went down in
  bool close_pending = false;
  bool closed = false;

  Impl(Form1& f, WindowsMessagePrompt& p, HINSTANCE i) : form(f), prompt(p), instance(i) {}

  int scaled(int pixels) const { return MulDiv(pixels, dpi, kBaseDpi); }
  const ControlModel& model() const { return thread ? thread->controls() : form.controls(); }

  void make_fonts();
  HWND make(const wchar_t* cls, std::string_view text, DWORD style, DWORD ex_style, HWND parent, int id,
            const Box& box, HFONT with_font);
  void place(const Placed& p) const;
  void place_all();
  void build();
  void make_tips();
  void set_tip(ControlId id, int element, const std::string& tip);
  void mirror(ControlId id, int element);
  void sync();

  void run_handler(std::function<void()> handler);
  void press(ControlId id, int element);
  void pick(ControlId id);
  void command(int id, int code, HWND from);
  void close();
  void deliver(MSG& msg);
  bool enabled_up_to_window(HWND control) const;
  bool retarget(MSG& msg) const;
  LRESULT on_message(UINT message, WPARAM w, LPARAM l);
};

namespace {

LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(l);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<Form1WindowsWindow::Impl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!impl || !impl->window) return DefWindowProcW(window, message, w, l);
  return impl->on_message(message, w, l);
}

// A group box is the parent of its controls (positions inside a frame are
// relative to it), but a button hands no notifications on: what its controls
// tell it goes on to the panel's window. It paints its own captions.
LRESULT CALLBACK frame_proc(HWND frame, UINT message, WPARAM w, LPARAM l, UINT_PTR index, DWORD_PTR data) {
  const auto* impl = reinterpret_cast<const Form1WindowsWindow::Impl*>(data);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(frame, &paint);
      DefSubclassProc(frame, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
      paint_captions(dc, static_cast<int>(index), impl->font, impl->dpi);
      EndPaint(frame, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      // A group box paints its line and caption only; its inside is the window's face.
      RECT inside{};
      GetClientRect(frame, &inside);
      FillRect(reinterpret_cast<HDC>(w), &inside, GetSysColorBrush(COLOR_BTNFACE));
      return TRUE;
    }
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
      return SendMessageW(impl->window, message, w, l);
    default:
      return DefSubclassProc(frame, message, w, l);
  }
}

// A list box tells of a pick once per user choice: on release of a left click
// on an entry (also the entry already selected), or when the keyboard moves
// the selection (LBN_SELCHANGE, handled by the window; the list also sends
// it during a click, from the press to the release, which is no pick of its
// own).
LRESULT CALLBACK list_proc(HWND list, UINT message, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR data) {
  auto* impl = reinterpret_cast<Form1WindowsWindow::Impl*>(data);
  if (message == WM_LBUTTONDOWN) {
    impl->list_pressed = list;
  } else if (message == WM_LBUTTONUP && impl->list_pressed == list) {
    const LRESULT result = DefSubclassProc(list, message, w, l);
    impl->list_pressed = nullptr;
    const LRESULT hit = SendMessageW(list, LB_ITEMFROMPOINT, 0, l);
    if (HIWORD(hit) == 0) {
      const int index = GetDlgCtrlID(list) - kFirstControlWindowId;
      impl->pick(static_cast<ControlId>(index / kPortCount));
    }
    return result;
  }
  return DefSubclassProc(list, message, w, l);
}

}  // namespace

void Form1WindowsWindow::Impl::make_fonts() {
  if (font) DeleteObject(font);
  if (value_font) DeleteObject(value_font);
  font = make_text_font(dpi);
  value_font = make_value_font(dpi);
}

// Each window is made with its text, in its place: under wine every later
// change is another call of the window server (some 50 us each).
HWND Form1WindowsWindow::Impl::make(const wchar_t* cls, std::string_view text, DWORD style,
                                    DWORD ex_style, HWND parent, int id, const Box& box, HFONT with_font) {
  HWND made = CreateWindowExW(ex_style, cls, wide_text(text).c_str(), style | WS_CHILD | WS_VISIBLE, scaled(box.x),
                              scaled(box.y), scaled(box.w), scaled(box.h), parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageW(made, WM_SETFONT, reinterpret_cast<WPARAM>(with_font), FALSE);
  placed.push_back({made, box});
  return made;
}

void Form1WindowsWindow::Impl::place(const Placed& p) const {
  const int h = scaled(p.box.h);
  if (p.drop_rows > 0) {
    // The height given to a drop-down list is its selection field's and its
    // open list's together; the field's follows from its item height, plus
    // an edge of the system's own: measured and made up, on the first list
    // of a height (each step resizes the list and its drop-down window).
    if (field_measured.height != h) {
      MoveWindow(p.window, scaled(p.box.x), scaled(p.box.y), scaled(p.box.w), h, FALSE);
      int item = h - kComboEdge;
      for (int tries = 0; tries < 3; ++tries) {
        SendMessageW(p.window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), item);
        RECT field{};
        GetWindowRect(p.window, &field);
        const int off = h - static_cast<int>(field.bottom - field.top);
        if (off == 0) break;
        item += off;
      }
      field_measured = {h, item};
    } else {
      SendMessageW(p.window, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field_measured.item);
    }
    const auto row = static_cast<int>(SendMessageW(p.window, CB_GETITEMHEIGHT, 0, 0));
    MoveWindow(p.window, scaled(p.box.x), scaled(p.box.y), scaled(p.box.w), h + p.drop_rows * row + 2, TRUE);
    return;
  }
  MoveWindow(p.window, scaled(p.box.x), scaled(p.box.y), scaled(p.box.w), h, TRUE);
  if (p.list_rows > 0) {
    RECT inner{};
    GetClientRect(p.window, &inner);
    SendMessageW(p.window, LB_SETITEMHEIGHT, 0, (inner.bottom - inner.top) / p.list_rows);
  }
}

void Form1WindowsWindow::Impl::place_all() {
  // The fonts were made again: each window takes its new one.
  const HFONT old_font = font, old_value_font = value_font;
  font = value_font = nullptr;
  make_fonts();
  field_measured = {};
  for (const Placed& p : placed) {
    const auto had = reinterpret_cast<HFONT>(SendMessageW(p.window, WM_GETFONT, 0, 0));
    SendMessageW(p.window, WM_SETFONT, reinterpret_cast<WPARAM>(had == old_value_font ? value_font : font),
                 FALSE);
    place(p);
  }
  if (old_font) DeleteObject(old_font);
  if (old_value_font) DeleteObject(old_value_font);
  // The captions are painted: at their new places and size.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void Form1WindowsWindow::Impl::make_tips() {
  tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr,
                         instance, nullptr);
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e)
      if (!shown_tips[index_of(info.id)][e].empty()) set_tip(info.id, e, shown_tips[index_of(info.id)][e]);
}

void Form1WindowsWindow::Impl::set_tip(ControlId id, int element, const std::string& tip) {
  HWND control = controls[index_of(id)][element];
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = window;
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  // A control gets its tool on its first tip: few ever have one, and each
  // tool watches its control's mouse.
  if (!has_tip[index_of(id)][element]) {
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    has_tip[index_of(id)][element] = true;
  }
  const std::wstring wide = wide_text(tip);
  tool.uFlags = 0;
  tool.lpszText = const_cast<wchar_t*>(wide.c_str());
  SendMessageW(tips, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Form1WindowsWindow::Impl::build() {
  make_fonts();
  for (const FrameLayout& f : frame_layouts()) {
    HWND frame = make(WC_BUTTONW, f.caption, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, window,
                      frame_window_id(frames.size()), f.box, font);
    SetWindowSubclass(frame, frame_proc, frames.size(), reinterpret_cast<DWORD_PTR>(this));
    frames.push_back(frame);
  }
  auto parent_of = [this](int frame) {
    return frame == kOnWindow ? window : frames.at(static_cast<std::size_t>(frame));
  };
  for (const ControlLayout& layout : control_layouts()) {
    const ControlInfo& info = control_info(layout.id);
    const HWND parent = parent_of(layout.frame);
    for (int e = 0; e < info.count; ++e) {
      const int id = control_window_id(layout.id, e);
      const Box box = element_box(layout, e);
      // Made as the model stands: its text and whether it takes input; what
      // else differs is mirrored below.
      const ControlState& now = model().state(layout.id, e);
      const DWORD in_use = now.enabled ? 0 : WS_DISABLED;
      HWND made = nullptr;
      switch (info.kind) {
        case ControlKind::kStatusLine:
          // Some texts are wider than the line: cut with an ellipsis, whole in the tip.
          made = make(WC_STATICW, now.text,
                      SS_LEFT | SS_CENTERIMAGE | SS_ENDELLIPSIS | SS_NOPREFIX | SS_NOTIFY | in_use, 0, parent,
                      id, box, font);
          break;
        case ControlKind::kValueLabel:
          made = make(WC_STATICW, now.text, SS_CENTER | SS_CENTERIMAGE | SS_NOPREFIX | SS_NOTIFY | in_use, 0,
                      parent, id, box, value_font);
          break;
        case ControlKind::kCheckBox:
          made = make(WC_BUTTONW, now.text, BS_AUTOCHECKBOX | WS_TABSTOP | in_use, 0, parent, id, box, font);
          break;
        case ControlKind::kButton:
          made = make(WC_BUTTONW, now.text, BS_PUSHBUTTON | WS_TABSTOP | in_use, 0, parent, id, box, font);
          break;
        case ControlKind::kFunctionList: {
          made = make(WC_COMBOBOXW, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | in_use, 0, parent, id, box,
                      font);
          for (std::string_view entry : control_entries(layout.id))
            SendMessageW(made, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide_text(entry).c_str()));
          placed.back().drop_rows = kDropDownRows;
          break;
        }
        case ControlKind::kListBox: {
          // The address list shows one entry and scrolls; the mode list shows all three.
          const bool one_row = layout.id == ControlId::I2CAddress;
          made = make(WC_LISTBOXW, "",
                      LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP | in_use |
                          (one_row ? WS_VSCROLL | LBS_DISABLENOSCROLL : 0),
                      0, parent, id, box, font);
          for (std::string_view entry : control_entries(layout.id))
            SendMessageW(made, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide_text(entry).c_str()));
          placed.back().list_rows = one_row ? 1 : static_cast<int>(control_entries(layout.id).size());
          SetWindowSubclass(made, list_proc, 0, reinterpret_cast<DWORD_PTR>(this));
          break;
        }
      }
      controls[index_of(layout.id)][e] = made;
      ControlState& made_as = shown[index_of(layout.id)][e];
      made_as.text = info.kind == ControlKind::kFunctionList || info.kind == ControlKind::kListBox ? "" : now.text;
      made_as.enabled = now.enabled;
      mirror(layout.id, e);
    }
  }
  // Made in their places: the lists' rows still follow from their heights.
  for (const Placed& p : placed)
    if (p.drop_rows > 0 || p.list_rows > 0) place(p);
}

// Sets on the control what differs from what it shows (as made, or as
// mirrored last).
void Form1WindowsWindow::Impl::mirror(ControlId id, int element) {
  const ControlState& now = model().state(id, element);
  ControlState& was = shown[index_of(id)][element];
  HWND control = controls[index_of(id)][element];
  const ControlKind kind = control_info(id).kind;
  if (now.text != was.text && kind != ControlKind::kFunctionList && kind != ControlKind::kListBox)
    SetWindowTextW(control, wide_text(now.text).c_str());
  // The status line is narrower than some of its texts: the whole text is
  // also its tool tip.
  const std::string& tip = kind == ControlKind::kStatusLine && now.tool_tip.empty() ? now.text : now.tool_tip;
  std::string& tip_was = shown_tips[index_of(id)][element];
  if (tip != tip_was) {
    if (tips) set_tip(id, element, tip);
    tip_was = tip;
  }
  if (kind == ControlKind::kCheckBox && now.checked != was.checked)
    SendMessageW(control, BM_SETCHECK, now.checked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (now.selected != was.selected) {
    if (kind == ControlKind::kFunctionList)
      SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(now.selected), 0);
    else if (kind == ControlKind::kListBox)
      SendMessageW(control, LB_SETCURSEL, static_cast<WPARAM>(now.selected), 0);
  }
  if (now.enabled != was.enabled) {
    // A list open over a control that goes out of use closes first.
    if (!now.enabled && kind == ControlKind::kFunctionList)
      SendMessageW(control, CB_SHOWDROPDOWN, FALSE, 0);
    EnableWindow(control, now.enabled);
  }
  was = now;
}

void Form1WindowsWindow::Impl::sync() {
  const ControlModel& m = model();
  if (m.generation() == mirrored_generation) return;
  mirroring = true;
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e)
      if (m.state(info.id, e).revision != shown[index_of(info.id)][e].revision) mirror(info.id, e);
  mirroring = false;
  mirrored_generation = m.generation();
}

void Form1WindowsWindow::Impl::run_handler(std::function<void()> handler) {
  if (closed || close_pending) return;
  if (!thread) {
    handler();
    sync();
    return;
  }
  thread->post([handler = std::move(handler)](Form1&) { handler(); });
}

void Form1WindowsWindow::Impl::press(ControlId id, int element) {
  const auto index = static_cast<int16_t>(element);
  Form1& f = form;
  switch (id) {
    case ControlId::auto_read: run_handler([&f] { f.auto_read_Click(); }); break;
    case ControlId::read_from_device_register_0:
      run_handler([&f] { f.read_from_device_register_0_Click(); });
      break;
    case ControlId::write_to_register_01: run_handler([&f] { f.write_to_register_01_Click(); }); break;
    case ControlId::write_to_register_1111:
      run_handler([&f] { f.write_to_register_1111_Click(); });
      break;
    case ControlId::write_to_register_10:
      run_handler([&f, index] { f.write_to_register_10_Click(index); });
      break;
    case ControlId::write_to_register_11:
      run_handler([&f, index] { f.write_to_register_11_Click(index); });
      break;
    default: break;
  }
}

void Form1WindowsWindow::Impl::pick(ControlId id) {
  if (mirroring) return;
  HWND list = controls[index_of(id)][0];
  const int row = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
  Form1& f = form;
  run_handler([&f, id, row] {
    f.user_select(id, 0, row);
    if (id == ControlId::mode_list)
      f.mode_list_Click();
    else if (id == ControlId::I2CAddress)
      f.I2CAddress_Click();
  });
}

void Form1WindowsWindow::Impl::command(int id, int code, HWND from) {
  if (mirroring || id < kFirstControlWindowId) return;
  const int index = (id - kFirstControlWindowId) / kPortCount;
  const int element = (id - kFirstControlWindowId) % kPortCount;
  if (index >= static_cast<int>(kControlCount)) return;
  const auto control = static_cast<ControlId>(index);
  Form1& f = form;
  switch (control_info(control).kind) {
    case ControlKind::kCheckBox:
      if (code == BN_CLICKED) {
        const bool checked = SendMessageW(from, BM_GETCHECK, 0, 0) == BST_CHECKED;
        run_handler([&f, control, element, checked] { f.user_set_checked(control, element, checked); });
      }
      break;
    case ControlKind::kButton:
      if (code == BN_CLICKED) press(control, element);
      break;
    case ControlKind::kFunctionList:
      // A choice from the open list, or the keyboard's on a closed one.
      if (code == CBN_SELENDOK || (code == CBN_SELCHANGE && !SendMessageW(from, CB_GETDROPPEDSTATE, 0, 0))) {
        const int position = static_cast<int>(SendMessageW(from, CB_GETCURSEL, 0, 0));
        run_handler([&f, control, element, position] { f.user_select(control, element, position); });
      }
      break;
    case ControlKind::kListBox:
      // A press moves the selection before its release picks.
      if (code == LBN_SELCHANGE && list_pressed != from) pick(control);
      break;
    case ControlKind::kStatusLine:
    case ControlKind::kValueLabel: break;
  }
}

void Form1WindowsWindow::Impl::close() {
  if (closed) {
    DestroyWindow(window);
    return;
  }
  KillTimer(window, kTimerId);
  prompt.shut();
  if (!thread) {
    closed = true;
    form.Form_Unload();
    DestroyWindow(window);
    return;
  }
  // The panel's thread finishes what it was handed (a read cycle in
  // progress, events that came before the close), then unloads the panel;
  // then the window goes.
  if (close_pending) return;
  close_pending = true;
  thread->close([this] {
    closed = true;
    DestroyWindow(window);
  });
}

bool Form1WindowsWindow::Impl::enabled_up_to_window(HWND control) const {
  for (HWND w = control; w; w = GetParent(w)) {
    if (!IsWindowEnabled(w) || !IsWindowVisible(w)) return false;
    if (w == window) return true;
  }
  return false;
}

void Form1WindowsWindow::Impl::deliver(MSG& msg) {
  if (IsDialogMessageW(window, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

// A held click goes where it would go now: to the control under it as the
// handler left the window (or to the one that holds the mouse since the
// press), never to a control that is out of use now, nor to the one that
// was under it when it came.
bool Form1WindowsWindow::Impl::retarget(MSG& msg) const {
  if (msg.message < WM_MOUSEFIRST || msg.message > WM_MOUSELAST) return enabled_up_to_window(msg.hwnd);
  HWND target = GetCapture();
  if (!target || (target != window && !IsChild(window, target))) {
    target = window;
    for (;;) {
      POINT inside = msg.pt;
      ScreenToClient(target, &inside);
      HWND child = ChildWindowFromPointEx(target, inside, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
      if (!child || child == target) break;
      target = child;
    }
  }
  if (!enabled_up_to_window(target)) return false;
  POINT at = msg.pt;
  ScreenToClient(target, &at);
  msg.hwnd = target;
  if (msg.message != WM_MOUSEWHEEL && msg.message != WM_MOUSEHWHEEL)
    msg.lParam = MAKELPARAM(at.x, at.y);
  return true;
}

LRESULT Form1WindowsWindow::Impl::on_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case kWorkMessage: {
      std::function<void()> item;
      {
        std::lock_guard lock(work_mutex);
        if (work.empty()) return 0;
        item = std::move(work.front());
        work.pop_front();
      }
      item();
      return 0;
    }
    case WM_TIMER:
      if (w == kMakeTipsTimerId) {
        KillTimer(window, kMakeTipsTimerId);
        if (!tips) make_tips();
      }
      if (w == kTimerId) {
        if (thread) {
          if (!closed && !close_pending) thread->post_tick();
        } else {
          run_handler([this] { form.Timer1_Timer(); });
        }
      }
      return 0;
    case WM_COMMAND:
      if (l) command(LOWORD(w), HIWORD(w), reinterpret_cast<HWND>(l));
      return 0;
    case WM_CTLCOLORSTATIC: {
      const auto control = reinterpret_cast<HWND>(l);
      const int id = GetDlgCtrlID(control) - kFirstControlWindowId;
      if (id >= 0 && control_info(static_cast<ControlId>(id / kPortCount)).kind == ControlKind::kValueLabel) {
        const auto dc = reinterpret_cast<HDC>(w);
        SetTextColor(dc, kValueTextColor.rgb());
        SetBkColor(dc, kValueBackgroundColor.rgb());
        return reinterpret_cast<LRESULT>(value_background);
      }
      // Every other label, check box and caption on the window's face.
      const auto dc = reinterpret_cast<HDC>(w);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED: {
      dpi = HIWORD(w);
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      place_all();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      const HDC dc = BeginPaint(window, &paint);
      paint_captions(dc, kOnWindow, font, dpi);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_CLOSE:
      close();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      // Windows ends the program once this returns: the adapter is released first.
      if (w) {
        close();
        MSG msg;
        while (!closed && GetMessageW(&msg, nullptr, 0, 0) > 0) {
          TranslateMessage(&msg);
          DispatchMessageW(&msg);
        }
      }
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(window, message, w, l);
}

Form1WindowsWindow::Form1WindowsWindow(Form1& form, WindowsMessagePrompt& prompt, HINSTANCE instance)
    : impl_(new Impl(form, prompt, instance)) {
  INITCOMMONCONTROLSEX common{sizeof common, ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&common);
  WNDCLASSEXW cls{};
  cls.cbSize = sizeof cls;
  cls.lpfnWndProc = window_proc;
  cls.hInstance = instance;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  cls.lpszClassName = kClassName;
  cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  cls.hIconSm = cls.hIcon;
  RegisterClassExW(&cls);

  // Fixed size: a caption, a system menu and a minimize box, no sizing frame.
  constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kClassName, wide_text(kWindowTitle).c_str(),
                                      kStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      nullptr, nullptr, instance, impl_);
  impl_->window = window;
  impl_->dpi = static_cast<int>(GetDpiForWindow(window));
  if (impl_->dpi <= 0) impl_->dpi = kBaseDpi;
  RECT frame{0, 0, impl_->scaled(kClientWidth), impl_->scaled(kClientHeight)};
  AdjustWindowRectExForDpi(&frame, kStyle, FALSE, WS_EX_CONTROLPARENT, static_cast<UINT>(impl_->dpi));
  SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  impl_->value_background = CreateSolidBrush(kValueBackgroundColor.rgb());
  prompt.set_owner(window);
  impl_->mirroring = true;
  impl_->build();
  impl_->mirroring = false;
  impl_->mirrored_generation = impl_->model().generation();
  SetTimer(window, kTimerId, kTimerIntervalMs, nullptr);
  SetTimer(window, kMakeTipsTimerId, USER_TIMER_MINIMUM, nullptr);
}

Form1WindowsWindow::~Form1WindowsWindow() {
  // Nothing may be sent to a window that is gone.
  if (impl_->thread) impl_->thread->stop();
  if (impl_->window && IsWindow(impl_->window)) DestroyWindow(impl_->window);
  if (impl_->font) DeleteObject(impl_->font);
  if (impl_->value_font) DeleteObject(impl_->value_font);
  if (impl_->value_background) DeleteObject(impl_->value_background);
  delete impl_;
}

void Form1WindowsWindow::run_on(PanelThread& thread) {
  impl_->thread = &thread;
  thread.on_changed = [this] { sync(); };
  Impl* impl = impl_;
  thread.start([impl](std::function<void()> work) {
    {
      std::lock_guard lock(impl->work_mutex);
      impl->work.push_back(std::move(work));
    }
    PostMessageW(impl->window, kWorkMessage, 0, 0);
  });
}

void Form1WindowsWindow::sync() { impl_->sync(); }

void Form1WindowsWindow::show(int how) {
  ShowWindow(impl_->window, how);
  UpdateWindow(impl_->window);
}

int Form1WindowsWindow::run() {
  Impl* impl = impl_;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // The user's input to the panel's window waits while a handler is in
    // flight (the panel's thread says), then goes where it would go then;
    // what would reach a control out of use by then is lost, as a click on
    // a disabled control is.
    if (impl->thread && is_user_input(msg.message) && msg.hwnd &&
        (msg.hwnd == impl->window || IsChild(impl->window, msg.hwnd)) &&
        impl->thread->hold_input([impl, held = msg]() mutable {
          if (impl->retarget(held)) impl->deliver(held);
        }))
      continue;
    impl->deliver(msg);
  }
  return static_cast<int>(msg.wParam);
}

void Form1WindowsWindow::request_close() { PostMessageW(impl_->window, WM_CLOSE, 0, 0); }

HWND Form1WindowsWindow::handle() const { return impl_->window; }

HWND Form1WindowsWindow::control_handle(ControlId id, int element) const {
  if (element < 0 || element >= control_info(id).count) return nullptr;
  return impl_->controls[index_of(id)][element];
}

int Form1WindowsWindow::dpi() const { return impl_->dpi; }

}  // namespace qlm
