/*
 * Shows the text in a blocking MessageBoxW, which shut() can end from within the box's own message
 * loop by finding the dialog among the calling thread's windows.
 */
#include "windows_message_prompt.h"

#include "wide_text_windows.h"

namespace qlm {

namespace {

struct Search {
  HWND owner;
  HWND found = nullptr;
};

BOOL CALLBACK find_box(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<Search*>(param);
  // A longer class name is cut to 15 characters, so it still cannot equal the six of "#32770".
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (GetWindow(window, GW_OWNER) == search->owner && std::wstring_view(name) == L"#32770") {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND owned_message_box(HWND owner) {
  Search search{owner};
  EnumThreadWindows(GetCurrentThreadId(), find_box, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

void WindowsMessagePrompt::show_message(std::string_view text) {
  if (shut_) return;
  // MessageBoxW dispatches messages until it returns, so shut() can run on this same thread
  // meanwhile and see the flag set.
  up_ = true;
  MessageBoxW(owner_, wide_text(text).c_str(), title_.c_str(), MB_OK);
  up_ = false;
}

void WindowsMessagePrompt::shut() {
  shut_ = true;
  if (!up_) return;
  // OK, as the user would press it: the box's own loop ends with it.
  if (HWND box = owned_message_box(owner_)) PostMessageW(box, WM_COMMAND, IDOK, 0);
}

}  // namespace qlm
