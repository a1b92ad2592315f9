// The Windows panel's window moved to a monitor of another DPI: Windows sends
// WM_DPICHANGED with the size it suggests, and the window lays itself out
// again from the tables at the new DPI (places, sizes, fonts, the drop-down
// lists' fields), and back. Made in this process, where the message's
// rectangle can be handed over; the running program is checked at its start
// DPI by panel_probe.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <map>
#include <string>

#include "form1.h"
#include "form1_window_windows.h"
#include "layout_table.h"
#include "windows_message_prompt.h"

namespace qlm {
namespace {

RECT scaled(const Box& b, int dpi) {
  const int x = MulDiv(b.x, dpi, 96), y = MulDiv(b.y, dpi, 96);
  return {x, y, x + MulDiv(b.w, dpi, 96), y + MulDiv(b.h, dpi, 96)};
}

std::string text_of(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
         std::to_string(r.bottom - r.top);
}

// A child's box in its parent's client area.
RECT box_of(HWND w) {
  RECT r{};
  GetWindowRect(w, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class PanelWindowDpi : public ::testing::Test {
 protected:
  WindowsMessagePrompt prompt{L"qlm6610-panel"};
  Form1 form{prompt, std::cerr};
  Form1WindowsWindow window{form, prompt, GetModuleHandleW(nullptr)};

  // What Windows suggests: the window's size for the client area at `dpi`.
  // Its frame is the one it has (wine draws no frame of another DPI).
  void move_to_dpi(int dpi) {
    RECT outer{}, client{};
    GetWindowRect(window.handle(), &outer);
    GetClientRect(window.handle(), &client);
    const RECT suggested{outer.left, outer.top,
                         outer.left + (outer.right - outer.left - client.right) + MulDiv(kClientWidth, dpi, 96),
                         outer.top + (outer.bottom - outer.top - client.bottom) + MulDiv(kClientHeight, dpi, 96)};
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  }

  // Every frame and control where the tables put it at `dpi`, and its font's height.
  void expect_laid_out_at(int dpi) {
    EXPECT_EQ(window.dpi(), dpi);
    RECT client{};
    GetClientRect(window.handle(), &client);
    EXPECT_EQ(text_of(client), text_of(scaled({0, 0, kClientWidth, kClientHeight}, dpi)));
    for (std::size_t f = 0; f < frame_layouts().size(); ++f) {
      const HWND frame = GetDlgItem(window.handle(), frame_window_id(f));
      ASSERT_TRUE(frame) << frame_layouts()[f].name;
      EXPECT_EQ(text_of(box_of(frame)), text_of(scaled(frame_layouts()[f].box, dpi))) << frame_layouts()[f].name;
    }
    int font_height = 0;
    for (const ControlInfo& info : all_controls())
      for (int e = 0; e < info.count; ++e) {
        const HWND control = window.control_handle(info.id, e);
        ASSERT_TRUE(control) << info.name;
        EXPECT_EQ(text_of(box_of(control)), text_of(scaled(element_box(layout_of(info.id), e), dpi)))
            << info.name << "(" << e << ")";
        LOGFONTW font{};
        GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
        if (info.kind == ControlKind::kCheckBox) font_height = -font.lfHeight;
      }
    // The text font: 10 or 11 px at 96 DPI, as the system has its faces.
    EXPECT_GE(font_height, MulDiv(10, dpi, 96));
    EXPECT_LE(font_height, MulDiv(11, dpi, 96));
  }
};

TEST_F(PanelWindowDpi, LaysItselfOutAgainAtTheNewDpiAndBack) {
  expect_laid_out_at(96);
  for (const int dpi : {144, 120, 96}) {
    SCOPED_TRACE("moved to " + std::to_string(dpi) + " DPI");
    move_to_dpi(dpi);
    expect_laid_out_at(dpi);
  }
}

}  // namespace
}  // namespace qlm
