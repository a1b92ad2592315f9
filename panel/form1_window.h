#pragma once
// The Qt window of the main panel: builds its widgets from the layout tables,
// forwards every user event and timer tick to Form1's handlers, and mirrors
// the control model after each one. Closing it unloads the panel, once.
//
// Widgets carry the control's name as objectName; an element of a per-port
// array is named with its index in brackets, e.g. "port_fault(2)".
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "form1.h"
#include "panel_thread.h"
#include "qt_message_prompt.h"

namespace qlm {

// "port_fault(2)" for an array element, "chip_id" for a single control.
QString widget_name(ControlId id, int element);

class Form1Window : public QWidget {
  Q_OBJECT
 public:
  Form1Window(Form1& form, QtMessagePrompt& prompt, QWidget* parent = nullptr);
  ~Form1Window() override;

  // From now on the handlers run on `thread` (made with this window's
  // prompt and attached to its panel, which has been loaded): the window
  // hands events to it and mirrors what comes back, and the user's input
  // made meanwhile waits until the window shows the results (held_input_filter.h).
  // Without this, each handler runs here, to its end, before the window
  // answers again.
  void run_on(PanelThread& thread);

  // Mirrors the model onto the widgets, setting only what changed.
  void sync();

  QTimer& timer() { return timer_; }
  // The widget that shows element `element` of `id`.
  QWidget* widget_for(ControlId id, int element = 0) const;

  // How many widget properties the last sync() set (0: the model had not changed).
  int last_sync_changes() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Impl;

  void build();
  void connect_events(ControlId id, int element, QWidget* widget);
  void press(ControlId id, int element);
  void pick(ControlId id, int row);
  // Runs one handler, then mirrors; a close asked for meanwhile happens after
  // the outermost handler has returned.
  void run(std::function<void()> handler);
  // The controls the window mirrors: the panel's own, or the copy that the
  // panel's thread sends back.
  const ControlModel& model() const;
  int mirror(ControlId id, int element, bool all);

  Impl* impl_;
  Form1& form_;
  QtMessagePrompt& prompt_;
  PanelThread* thread_ = nullptr;
  QTimer timer_;
};

}  // namespace qlm
