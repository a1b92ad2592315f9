#include "panel_fonts_windows.h"

#include <cwchar>
#include <span>

namespace qlm {

namespace {

constexpr int kBaseDpi = 96;

struct Face {
  const wchar_t* name;
  int pixels;  // line height at 96 DPI
};

// The grid was drawn for "MS Sans Serif" at 8 pt (11 px at 96 DPI), the value
// labels' 8.25 pt bold. Where the system has no such face (wine without its
// fonts), a condensed sans keeps the longest captions ("DC Disconnect Timer
// Disable", 145 px) inside their labels, as in the Qt view.
constexpr Face kTextFaces[] = {{L"MS Sans Serif", 11}, {L"DejaVu Sans Condensed", 10},
                               {L"Liberation Sans Narrow", 11}};
constexpr Face kValueFaces[] = {{L"MS Sans Serif", 11}, {L"DejaVu Sans Condensed", 11},
                                {L"Liberation Sans Narrow", 11}};

// The first face of `faces` that the system has, at `dpi`; else the last one
// as the system substitutes it.
HFONT first_font(std::span<const Face> faces, int weight, int dpi) {
  const HDC screen = GetDC(nullptr);
  HFONT chosen = nullptr;
  for (const Face& face : faces) {
    LOGFONTW wanted{};
    wanted.lfHeight = -MulDiv(face.pixels, dpi, kBaseDpi);
    wanted.lfWeight = weight;
    wanted.lfCharSet = DEFAULT_CHARSET;
    wanted.lfQuality = CLEARTYPE_QUALITY;
    wcscpy_s(wanted.lfFaceName, face.name);
    chosen = CreateFontIndirectW(&wanted);
    const HGDIOBJ before = SelectObject(screen, chosen);
    wchar_t got[LF_FACESIZE] = {};
    GetTextFaceW(screen, LF_FACESIZE, got);
    SelectObject(screen, before);
    if (_wcsicmp(got, face.name) == 0 || &face == &faces.back()) break;
    DeleteObject(chosen);
  }
  ReleaseDC(nullptr, screen);
  return chosen;
}

}  // namespace

HFONT make_text_font(int dpi) { return first_font(kTextFaces, FW_NORMAL, dpi); }
HFONT make_value_font(int dpi) { return first_font(kValueFaces, FW_BOLD, dpi); }

}  // namespace qlm
