#pragma once
// The panel's fixed texts on Windows: the captions, the port headings and
// the row labels. Each is painted by the frame (or the window) it stands in,
// as a static label of its alignment paints its text, rather than made a
// window of its own: there are about a hundred, they never change, and
// under wine each window costs about a millisecond to make and half a one to
// paint first.
#include <windows.h>

#include <string>
#include <vector>

#include "layout_table.h"

namespace qlm {

struct PaintedCaption {
  int frame;  // index into frame_layouts(), or kOnWindow
  std::wstring text;
  Box box;  // at 96 DPI, in its frame's (or the window's) client area
  Align align;
};

// Every caption, heading and row label of the layout tables.
const std::vector<PaintedCaption>& painted_captions();

// DrawText's format for a caption: one line, centred in its height, never
// a prefix character.
UINT caption_format(Align align);
// A caption's box at `dpi`.
RECT caption_rect(const PaintedCaption& caption, int dpi);

// Paints the captions of `frame` into `dc` with `font`, in the window's
// text colour on whatever is beneath.
void paint_captions(HDC dc, int frame, HFONT font, int dpi);

}  // namespace qlm
