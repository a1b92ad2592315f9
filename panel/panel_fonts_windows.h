#pragma once
// The Windows panel's two fonts at a DPI: the text of captions, check boxes,
// buttons and lists, and the value labels' bold. The caller deletes them
// (DeleteObject).
#include <windows.h>

namespace qlm {

HFONT make_text_font(int dpi);
HFONT make_value_font(int dpi);

}  // namespace qlm
