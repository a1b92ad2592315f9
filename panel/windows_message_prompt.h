#pragma once
// The jumper instruction of a mode pick as Windows' own message box: modal
// to the panel's window, OK only, no icon, and the program's name as title
// (the panel gives none of its own).
#include <windows.h>

#include <string>

#include "form1.h"

namespace qlm {

class WindowsMessagePrompt final : public MessagePrompt {
 public:
  explicit WindowsMessagePrompt(std::wstring title) : title_(std::move(title)) {}

  void set_owner(HWND owner) { owner_ = owner; }
  void show_message(std::string_view text) override;
  // Closes the box if it is up, and shows no more (the panel is closing).
  void shut();
  bool up() const { return up_; }

 private:
  std::wstring title_;
  HWND owner_ = nullptr;
  bool up_ = false;
  bool shut_ = false;
};

// The message box (class "#32770") owned by `owner` on this thread, or null.
HWND owned_message_box(HWND owner);

}  // namespace qlm
