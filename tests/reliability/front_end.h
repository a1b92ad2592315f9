#pragma once
// How the event driver's user events reach the panel: straight to Form1's
// handlers, or as Qt input to the real window. The driver decides what the
// user does and checks the outcome; a front end only delivers it.
#include <functional>
#include <string>
#include <string_view>

#include "form1.h"

namespace qlm::reliability {

class PanelFrontEnd {
 public:
  virtual ~PanelFrontEnd() = default;

  // The prompt the panel is made with.
  virtual MessagePrompt& prompt() = 0;
  // Jumper boxes shown so far, and the text of the latest.
  int boxes_shown() const { return boxes_shown_; }
  const std::string& last_box_text() const { return last_box_text_; }
  // Runs while a jumper box is up, before it is answered (the driver's
  // nested ticks).
  std::function<void()> while_box_shown;

  // The panel's start: a window (if any) is made around `form`, then load runs.
  virtual void load(Form1& form) = 0;
  // The user closes the panel.
  virtual void close() = 0;
  // The panel goes without closing: a run stopped by a broken rule.
  virtual void drop() {}
  virtual void tick() = 0;
  // A click on a push button: Read, auto read or a write button.
  virtual void press(ControlId button, int element) = 0;
  // A pick of entry `row` of the mode list or the address list.
  virtual void pick(ControlId list, int row) = 0;
  virtual void set_checked(ControlId box, int element, bool value) = 0;
  // A choice of entry `position` of a function list.
  virtual void select(ControlId list, int element, int position) = 0;

  // Whether input to a disabled control is delivered at all (the window gets
  // it and must drop it; the handlers cannot tell).
  virtual bool delivers_to_disabled_controls() const = 0;
  // Whether a pick can name a row outside the list's entries (only a direct
  // call of the handler can).
  virtual bool picks_outside_entries() const = 0;
  // What the front end itself finds wrong after an event; empty when nothing.
  virtual std::string check() { return {}; }

 protected:
  void box_shown(std::string_view text) {
    ++boxes_shown_;
    last_box_text_.assign(text);
    if (while_box_shown) while_box_shown();
  }

 private:
  int boxes_shown_ = 0;
  std::string last_box_text_;
};

}  // namespace qlm::reliability
