#pragma once
// The driver's events as Qt input to the real panel window, offscreen: mouse
// clicks and key presses on its widgets, timer events for ticks; the jumper
// box is answered with the mouse or the keyboard. Whether a click or a key
// does it is drawn from the driver's choices, so a seed replays exactly.
// After each event the window must show what the model holds.
#include <memory>
#include <string>

#include "choices.h"
#include "front_end.h"

class QMessageBox;
class QPoint;
class QWidget;

namespace qlm {
class Form1Window;
class QtMessagePrompt;
}  // namespace qlm

namespace qlm::reliability {

class WindowFrontEnd final : public PanelFrontEnd {
 public:
  explicit WindowFrontEnd(Choices& choices);
  ~WindowFrontEnd() override;

  MessagePrompt& prompt() override { return prompt_; }
  void load(Form1& form) override;
  void close() override;
  void drop() override;
  void tick() override;
  void press(ControlId button, int element) override;
  void pick(ControlId list, int row) override;
  void set_checked(ControlId box, int element, bool value) override;
  void select(ControlId list, int element, int position) override;
  bool delivers_to_disabled_controls() const override { return true; }
  bool picks_outside_entries() const override { return false; }
  // Every widget shows its control's state in the model.
  std::string check() override;

 private:
  // The panel's prompt for the whole run; each session's window has a jumper
  // box of its own, which closing that window shuts for good.
  class Prompt final : public MessagePrompt {
   public:
    explicit Prompt(WindowFrontEnd& owner) : owner_(owner) {}
    void show_message(std::string_view text) override;

   private:
    WindowFrontEnd& owner_;
  };

  QWidget* widget(ControlId id, int element) const;
  void answer(QMessageBox& box);
  void click(QWidget* target, const QPoint& at);
  void click(QWidget* target);
  void key(QWidget* target, int key);
  // Scrolls the address list with its arrow buttons until `row` shows.
  void scroll_to(QWidget* list, int row);

  Choices& choices_;
  Prompt prompt_{*this};
  Form1* form_ = nullptr;
  std::unique_ptr<QtMessagePrompt> box_;
  std::unique_ptr<Form1Window> window_;
};

}  // namespace qlm::reliability
