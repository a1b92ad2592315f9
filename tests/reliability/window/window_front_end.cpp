/*
 * Turns each driver event into Qt input on a live panel window, and compares the widgets with the
 * control model when check is called. load builds a message box and a window around the caller's
 * form, and close or drop tears them down, so input and ticks need a loaded session. Input ends in
 * click or key, and the draw between them comes from the shared choices, so the order of draws is
 * part of what a seed replays. A message box raised during an event is answered from its on_shown
 * callback, inside that same event.
 */
#include "window_front_end.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimerEvent>

#include "form1_window.h"
#include "pick_list.h"
#include "qt_message_prompt.h"

namespace qlm::reliability {

namespace {

using C = ControlId;

// The window's own period never comes round during a run: ticks come from the
// driver, through the same timer event.
constexpr int kNoTickOfItsOwnMs = 24 * 3600 * 1000;

// QScrollBar offers no public way to find its arrows, so the style is asked. initFrom copies only
// the general widget state; range, slider and steps must be filled in by hand or the style would
// lay out a different bar. The result is in the bar's own coordinates, ready for a click on it.
QRect scroll_button(QScrollBar& bar, QStyle::SubControl which) {
  QStyleOptionSlider option;
  option.initFrom(&bar);
  option.orientation = bar.orientation();
  option.minimum = bar.minimum();
  option.maximum = bar.maximum();
  option.sliderPosition = bar.sliderPosition();
  option.sliderValue = bar.value();
  option.singleStep = bar.singleStep();
  option.pageStep = bar.pageStep();
  option.subControls = QStyle::SC_All;
  return bar.style()->subControlRect(QStyle::CC_ScrollBar, &option, which, &bar);
}

std::string text_of(const QString& s) { return s.toStdString(); }

}  // namespace

WindowFrontEnd::WindowFrontEnd(Choices& choices) : choices_(choices) {}

WindowFrontEnd::~WindowFrontEnd() = default;

// Outside a session there is no box and the text is dropped.
void WindowFrontEnd::Prompt::show_message(std::string_view text) {
  if (owner_.box_) owner_.box_->show_message(text);
}

// The box is made before the window, which takes a reference to it. Its callback is set before
// Form_Load, so a message raised while loading already gets an answer.
void WindowFrontEnd::load(Form1& form) {
  form_ = &form;
  box_ = std::make_unique<QtMessagePrompt>();
  box_->on_shown = [this](QMessageBox& box) {
    box_shown(text_of(box.text()));
    answer(box);
  };
  // As at start: the window first, then load, then the first show.
  window_ = std::make_unique<Form1Window>(form, *box_);
  // The timer has to be running, not stopped: tick needs its live id.
  window_->timer().start(kNoTickOfItsOwnMs);
  form.Form_Load();
  window_->sync();
  window_->show();
  window_->activateWindow();
}

// The window goes before the box it refers to. After this check has nothing to compare and returns
// empty.
void WindowFrontEnd::close() {
  window_->close();
  window_.reset();
  box_.reset();
  form_ = nullptr;
}

// Ends the session without a close event, so nothing the window does on closing is run.
void WindowFrontEnd::drop() {
  window_.reset();
  box_.reset();
  form_ = nullptr;
}

// A QTimer ignores timer events that carry another id, hence its current one. sendEvent is
// synchronous: directly connected slots, and a box they open, are finished when it returns.
void WindowFrontEnd::tick() {
  QTimer& timer = window_->timer();
  QTimerEvent event(timer.timerId());
  QCoreApplication::sendEvent(&timer, &event);
}

QWidget* WindowFrontEnd::widget(ControlId id, int element) const {
  return window_->widget_for(id, element);
}

void WindowFrontEnd::click(QWidget* target, const QPoint& at) {
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
}

void WindowFrontEnd::click(QWidget* target) { click(target, target->rect().center()); }

void WindowFrontEnd::key(QWidget* target, int key) {
  target->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(target, static_cast<Qt::Key>(key));
}

void WindowFrontEnd::answer(QMessageBox& box) {
  // A box that is already hidden takes no draw from the choices.
  if (!box.isVisible()) return;
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  switch (choices_.below(3)) {
    case 0: click(ok); break;
    case 1: key(ok, Qt::Key_Space); break;
    default: QTest::keyClick(&box, Qt::Key_Escape); break;  // OK is the box's only way out
  }
  // Whatever the box did with the input, the run must not wait on it.
  if (box.isVisible()) box.accept();
}

// The input is sent without looking at the enabled state, as delivers_to_disabled_controls
// promises; Qt makes a disabled button ignore it.
void WindowFrontEnd::press(ControlId button, int element) {
  QWidget* target = widget(button, element);
  if (choices_.below(2) == 0)
    click(target);
  else
    key(target, Qt::Key_Space);
}

void WindowFrontEnd::set_checked(ControlId box, int element, bool value) {
  auto* target = static_cast<QCheckBox*>(widget(box, element));
  // A box only toggles: the value it has already is set by toggling twice.
  const int toggles = target->isEnabled() && target->isChecked() == value ? 2 : 1;
  // Asked for true, a checked box goes true, false, true on two inputs and an unchecked one false,
  // true on one. A disabled box gets a single input, which changes nothing. Each toggle draws its
  // own mouse or key.
  for (int i = 0; i < toggles; ++i) {
    if (choices_.below(2) == 0)
      click(target);
    else
      key(target, Qt::Key_Space);
  }
}

void WindowFrontEnd::select(ControlId list, int element, int position) {
  auto* combo = static_cast<QComboBox*>(widget(list, element));
  if (!combo->isEnabled()) {
    key(combo, Qt::Key_Down);
    return;
  }
  // The keyboard walks the entries; each step is a choice of its own.
  int at = combo->currentIndex();
  if (position == at) return;
  // With no current entry the walk has no start, so Home is forced. Otherwise Home is a drawn
  // shortcut towards a near-top target: from 10 to 3, as 3 < 5, it takes Home and three Downs
  // instead of seven Ups.
  if (at < 0 || (position < at / 2 && choices_.below(2) == 0)) {
    key(combo, Qt::Key_Home);
    at = 0;
  } else if (position == combo->count() - 1 && choices_.below(2) == 0) {
    key(combo, Qt::Key_End);
    at = position;
  }
  // At most one of the two loops runs, and neither after End, which already put `at` on the
  // target.
  for (; at < position; ++at) key(combo, Qt::Key_Down);
  for (; at > position; --at) key(combo, Qt::Key_Up);
}

void WindowFrontEnd::scroll_to(QWidget* list_widget, int row) {
  auto* list = static_cast<QListWidget*>(list_widget);
  QScrollBar* bar = list->verticalScrollBar();
  // The guard bounds the clicks at one more than the rows, so a bar that stops moving cannot hang
  // the run. Rectangles are in viewport coordinates: a centre with negative y lies above the
  // visible part, one further down needs the lower arrow.
  for (int guard = 0; guard <= list->count(); ++guard) {
    const QRect shown = list->visualItemRect(list->item(row));
    if (list->viewport()->rect().contains(shown.center())) return;
    const bool up = shown.center().y() < 0;
    click(bar, scroll_button(*bar, up ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine).center());
  }
}

void WindowFrontEnd::pick(ControlId id, int row) {
  auto* list = static_cast<PickList*>(widget(id, 0));
  const int selected = list->selected_row();
  const int last = list->count() - 1;
  // Keys only move the selection: they pick a row next to the selected one,
  // or the first or the last.
  if (list->isEnabled() && selected >= 0 && row != selected && choices_.below(2) == 0) {
    // With row 4 of 10 selected, row 5 is Down, 3 is Up, 0 is Home and 9 is End; row 7 fits no key
    // and falls through to the mouse.
    if (row == selected + 1) return key(list, Qt::Key_Down);
    if (row == selected - 1) return key(list, Qt::Key_Up);
    if (row == 0) return key(list, Qt::Key_Home);
    if (row == last) return key(list, Qt::Key_End);
  }
  if (list->isEnabled()) {
    if (list->verticalScrollBar()->isVisible())
      scroll_to(list, row);
    else
      list->scrollToItem(list->item(row));
  }
  // Item views take mouse input on their viewport, and visualItemRect uses its coordinates. The
  // rectangle is read after scrolling, which moves it.
  click(list->viewport(), list->visualItemRect(list->item(row)).center());
}

// Returns the first mismatch as a sentence for the report, or an empty string when all widgets
// agree.
std::string WindowFrontEnd::check() {
  if (!window_) return {};
  if (!window_->isVisible()) return "the window is not shown";
  const ControlModel& model = form_->controls();
  for (const ControlInfo& info : all_controls()) {
    for (int e = 0; e < info.count; ++e) {
      QWidget* w = widget(info.id, e);
      const ControlState& s = model.state(info.id, e);
      const std::string where = "the window's " + text_of(widget_name(info.id, e));
      if (w->isEnabled() != s.enabled)
        return where + (s.enabled ? " is disabled" : " is enabled") + ", the control is not";
      switch (info.kind) {
        case ControlKind::kStatusLine: {
          // Without a tool tip of its own the status line must carry its text as the tip; the text
          // itself is compared by the label case it falls into.
          const std::string& tip = s.tool_tip.empty() ? s.text : s.tool_tip;
          if (text_of(w->toolTip()) != tip)
            return where + " has the tool tip \"" + text_of(w->toolTip()) + "\", not \"" + tip + "\"";
          [[fallthrough]];
        }
        case ControlKind::kValueLabel:
          if (text_of(static_cast<QLabel*>(w)->text()) != s.text)
            return where + " shows \"" + text_of(static_cast<QLabel*>(w)->text()) + "\", not \"" +
                   s.text + "\"";
          break;
        case ControlKind::kCheckBox:
          if (static_cast<QCheckBox*>(w)->isChecked() != (s.checked != 0))
            return where + " is " + (s.checked ? "unchecked" : "checked") + ", the control is not";
          break;
        case ControlKind::kButton:
          if (text_of(static_cast<QPushButton*>(w)->text()) != s.text)
            return where + " reads \"" + text_of(static_cast<QPushButton*>(w)->text()) + "\", not \"" +
                   s.text + "\"";
          break;
        case ControlKind::kFunctionList:
          if (static_cast<QComboBox*>(w)->currentIndex() != s.selected)
            return where + " shows entry " + std::to_string(static_cast<QComboBox*>(w)->currentIndex()) +
                   ", not " + std::to_string(s.selected);
          break;
        case ControlKind::kListBox: {
          auto* list = static_cast<PickList*>(w);
          // A model selection outside the rows means no highlight: 7 in a list of 5 expects -1.
          const int want = s.selected >= 0 && s.selected < list->count() ? s.selected : -1;
          if (list->selected_row() != want)
            return where + " highlights row " + std::to_string(list->selected_row()) + ", not " +
                   std::to_string(want);
          break;
        }
      }
    }
  }
  return {};
}

}  // namespace qlm::reliability
