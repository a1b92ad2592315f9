#pragma once
// The main panel's window on Windows, made of the Windows API's own controls:
// group boxes, static labels, check boxes, push buttons, list boxes and
// drop-down lists, built from the same layout tables as the Qt view. It hands
// every user event and timer tick to the panel's thread and mirrors the copy
// of the controls that comes back. The tables' pixels are those of 96 DPI;
// every position, size and font is scaled by the window's DPI / 96.
//
// A click or key that arrives while a handler that the window handed in is
// still running is held back, and delivered once that handler's controls are
// shown: it lands on the controls as the handler left them, so a control the
// handler disabled takes no click.
//
// Each control's window has a dialog ID of its own, for tools and tests
// (GetDlgCtrlID, or GetDlgItem on its frame): control_window_id(); a frame's
// is frame_window_id(). An ID costs nothing more to make, where a name of
// its own (a window property) would cost each window two more calls of the
// window server.
#include <windows.h>

#include <functional>

#include "form1.h"
#include "panel_thread.h"

namespace qlm {

inline constexpr int kFirstFrameWindowId = 100;     // + the frame's place in frame_layouts()
// Clear of the IDs the system gives its own parts (a combo box's list: 1000).
inline constexpr int kFirstControlWindowId = 2000;  // + control index * kPortCount + element

constexpr int frame_window_id(std::size_t frame) { return kFirstFrameWindowId + static_cast<int>(frame); }
constexpr int control_window_id(ControlId id, int element) {
  return kFirstControlWindowId + static_cast<int>(index_of(id)) * kPortCount + element;
}

class WindowsMessagePrompt;

class Form1WindowsWindow {
 public:
  // Makes the window, hidden, with every control as the model stands now.
  Form1WindowsWindow(Form1& form, WindowsMessagePrompt& prompt, HINSTANCE instance);
  ~Form1WindowsWindow();
  Form1WindowsWindow(const Form1WindowsWindow&) = delete;
  Form1WindowsWindow& operator=(const Form1WindowsWindow&) = delete;

  // From now on the handlers run on `thread` (made with this window's prompt
  // and attached to its panel, which has been loaded).
  void run_on(PanelThread& thread);
  // Mirrors the model onto the controls, setting only what changed.
  void sync();
  void show(int how);

  // Runs the thread's messages until the window is gone; the exit code.
  int run();
  // From any thread: closes the window as its close box does.
  void request_close();

  HWND handle() const;
  HWND control_handle(ControlId id, int element = 0) const;
  int dpi() const;

  struct Impl;  // defined with the window procedures, which reach it

 private:
  Impl* impl_;
};

}  // namespace qlm
