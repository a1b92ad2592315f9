#pragma once
// Events as calls of Form1's handlers, as the window would make them; the
// jumper box returns at once.
#include "front_end.h"

namespace qlm::reliability {

class DirectFrontEnd final : public PanelFrontEnd {
 public:
  MessagePrompt& prompt() override { return prompt_; }
  void load(Form1& form) override;
  void close() override;
  void tick() override;
  void press(ControlId button, int element) override;
  void pick(ControlId list, int row) override;
  void set_checked(ControlId box, int element, bool value) override;
  void select(ControlId list, int element, int position) override;
  bool delivers_to_disabled_controls() const override { return false; }
  bool picks_outside_entries() const override { return true; }

 private:
  class Prompt final : public MessagePrompt {
   public:
    explicit Prompt(DirectFrontEnd& owner) : owner_(owner) {}
    void show_message(std::string_view text) override { owner_.box_shown(text); }

   private:
    DirectFrontEnd& owner_;
  };

  Prompt prompt_{*this};
  Form1* form_ = nullptr;
};

}  // namespace qlm::reliability
