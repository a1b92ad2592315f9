/*
 * Flattens the three layout tables into one list of texts on first use, then paints from it
 * whichever entries belong to the frame asked for. Boxes stay at 96 DPI and are scaled at each
 * paint, so a change of DPI needs no new list.
 */
#include "painted_captions_windows.h"

#include "wide_text_windows.h"

namespace qlm {

const std::vector<PaintedCaption>& painted_captions() {
  static const std::vector<PaintedCaption> captions = [] {
    std::vector<PaintedCaption> all;
    for (const CaptionLayout& c : caption_layouts()) all.push_back({c.frame, wide_text(c.text), c.box, c.align});
    for (const HeadingRow& row : heading_rows())
      for (int port = 0; port < kPortCount; ++port)
        all.push_back({row.frame, wide_text(heading_text(row.kind, port)), heading_box(row, port), Align::kLeft});
    for (const ControlLayout& layout : control_layouts())
      if (!layout.label.text.empty())
        all.push_back({layout.frame, wide_text(layout.label.text), row_label_box(layout), layout.label.align});
    return all;
  }();
  return captions;
}

UINT caption_format(Align align) {
  // A static label's own: SS_CENTERIMAGE makes its text one line, centred
  // in its height; SS_NOPREFIX keeps a "&" a character.
  UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS;
  switch (align) {
    case Align::kLeft: return format | DT_LEFT;
    case Align::kRight: return format | DT_RIGHT;
    case Align::kCenter: return format | DT_CENTER;
  }
  // Reached only by a value outside the enumerators; DT_LEFT is 0, so it paints as left-aligned.
  return format;
}

RECT caption_rect(const PaintedCaption& caption, int dpi) {
  const Box& b = caption.box;
  const int x = MulDiv(b.x, dpi, 96), y = MulDiv(b.y, dpi, 96);
  // The size is scaled apart from the position, so equal widths stay equal wherever they stand: x
  // 5, w 9 at 144 DPI gives 8 and 14, right edge 22, where scaling the edge 14 itself gives 21.
  return {x, y, x + MulDiv(b.w, dpi, 96), y + MulDiv(b.h, dpi, 96)};
}

void paint_captions(HDC dc, int frame, HFONT font, int dpi) {
  // The caller's DC gets its font, background mode and text colour back at the end.
  const HGDIOBJ before = SelectObject(dc, font);
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF color = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (const PaintedCaption& caption : painted_captions()) {
    if (caption.frame != frame) continue;
    RECT place = caption_rect(caption, dpi);
    DrawTextW(dc, caption.text.c_str(), static_cast<int>(caption.text.size()), &place, caption_format(caption.align));
  }
  SetTextColor(dc, color);
  SetBkMode(dc, mode);
  SelectObject(dc, before);
}

}  // namespace qlm
