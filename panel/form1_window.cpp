#include "form1_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <array>
#include <vector>

#include "elided_label.h"
#include "function_list.h"
#include "held_input_filter.h"
#include "layout_table.h"
#include "panel_style.h"
#include "pick_list.h"

namespace qlm {

QString widget_name(ControlId id, int element) {
  const ControlInfo& info = control_info(id);
  QString name = QString::fromUtf8(info.name.data(), static_cast<qsizetype>(info.name.size()));
  // Element 2 of port_enable becomes "port_enable(2)", while a single control keeps its plain
  // name.
  if (info.count > 1) name += QStringLiteral("(%1)").arg(element);
  return name;
}

namespace {

QString qs(std::string_view s) {
  // The size is passed because a string_view need not end in a null character.
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
QString qs(const std::string& s) { return QString::fromStdString(s); }

Qt::Alignment qt_alignment(Align align) {
  switch (align) {
    case Align::kLeft: return Qt::AlignLeft | Qt::AlignVCenter;
    case Align::kRight: return Qt::AlignRight | Qt::AlignVCenter;
    case Align::kCenter: return Qt::AlignCenter;
  }
  return Qt::AlignLeft | Qt::AlignVCenter;
}

QRect qt_rect(const Box& b) { return {b.x, b.y, b.w, b.h}; }

// A new widget in the panel's style, before anything of it depends on a style.
template <typename W>
W* styled(W* widget) {
  widget->setStyle(panel_style());
  return widget;
}

// Rows fill the list's inner height evenly, so a list shows exactly `rows` entries.
// Each row is as wide as the list's viewport, whatever its hint's width below
// that (and every entry fits): the hint gives the height alone, so that no
// entry's text is measured (shaped) for it before the window first shows.
void fit_rows(QListWidget& list, int rows) {
  const int inner = list.height() - 2 * list.frameWidth();
  // Integer division rounds down so the rows never exceed the inner height: a list 60 high with a
  // frame of 2 has 56 inside, giving three rows of 18 and 2 pixels over.
  const QSize row(0, inner / rows);
  for (int i = 0; i < list.count(); ++i) list.item(i)->setSizeHint(row);
}

// What a control is, for assistive tools: its row label (or role), and the
// port for array elements: "Port Fault 1".
QString describe(const ControlLayout& layout, int element) {
  // The role wins over the row label, and the control's own name is the last resort, so the
  // description is not left blank for an unlabelled control.
  QString what = qs(layout.role.empty() ? layout.label.text : layout.role);
  if (what.isEmpty()) what = qs(control_info(layout.id).name);
  if (control_info(layout.id).count > 1) what += QStringLiteral(" %1").arg(element + 1);
  return what;
}

}  // namespace

struct Form1Window::Impl {
  // Indexed by control and element; the slots beyond a control's count stay null. The widgets
  // belong to their Qt parents, not to this struct.
  std::array<std::array<QWidget*, kPortCount>, kControlCount> widgets{};
  // What each widget shows, as last mirrored.
  std::array<std::array<ControlState, kPortCount>, kControlCount> shown{};
  std::vector<QGroupBox*> frames;
  // The model generation at the last sync; while it matches the model, sync() has nothing to do.
  uint64_t mirrored_generation = 0;
  int last_changes = 0;
  // True while model values are being written into widgets, so that the event callbacks ignore
  // what those writes trigger.
  bool mirroring = false;
  // Handlers now on the stack when no panel thread is used. It can exceed 1, since a handler
  // waiting in a message box lets other events run.
  int handler_depth = 0;
  // A close was asked for but must wait for running work; from then on run() drops new events.
  bool close_pending = false;
  bool closed = false;
};

Form1Window::Form1Window(Form1& form, QtMessagePrompt& prompt, QWidget* parent)
    : QWidget(parent), impl_(new Impl), form_(form), prompt_(prompt) {
  setWindowTitle(qs(kWindowTitle));
  setFixedSize(kClientWidth, kClientHeight);
  setFont(panel_font());
  prompt_.set_parent(this);
  // Each widget wears the panel's style from its creation: giving it later
  // restyles every widget once more (and builds each drop-down list's popup).
  setStyle(panel_style());
  build();
  use_panel_style(*this);  // the parts the widgets made of their own (scroll bars)
  // Row heights depend on the list frame, which the style decides.
  fit_rows(*static_cast<QListWidget*>(widget_for(ControlId::mode_list)), 3);
  fit_rows(*static_cast<QListWidget*>(widget_for(ControlId::I2CAddress)), 1);
  // Everything once, as the model stands now.
  impl_->mirroring = true;
  // The full mirror is forced: a control never changed since creation has revision 0, the same as
  // an empty shown entry, so comparing revisions would pass over its caption and enabled state.
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) mirror(info.id, e, true);
  impl_->mirroring = false;
  impl_->mirrored_generation = form_.controls().generation();

  timer_.setInterval(kTimerIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (thread_) {
      // Ticks take their own entry instead of run(), so the closing checks that run() makes are
      // repeated here.
      if (!impl_->closed && !impl_->close_pending) thread_->post_tick();
      return;
    }
    run([this] { form_.Timer1_Timer(); });
  });
  timer_.start();
}

void Form1Window::run_on(PanelThread& thread) {
  thread_ = &thread;
  thread.on_changed = [this] { sync(); };
  // Input made while a handler runs waits until the window shows its results.
  new HeldInputFilter(*this, thread);
  // Queued: what the panel's thread sends runs here, in the order it was sent.
  thread.start([this](std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
  });
}

const ControlModel& Form1Window::model() const {
  return thread_ ? thread_->controls() : form_.controls();
}

Form1Window::~Form1Window() {
  // Nothing may be sent to a window that is gone.
  if (thread_) thread_->stop();
  // Frees the bookkeeping alone; the child widgets are destroyed afterwards by the QWidget base.
  delete impl_;
}

void Form1Window::build() {
  const ValueLabelLook value_look(palette());
  for (const FrameLayout& f : frame_layouts()) {
    auto* frame = styled(new QGroupBox(this));
    frame->setTitle(qs(f.caption));
    frame->setObjectName(qs(f.name));
    frame->setGeometry(qt_rect(f.box));
    // Layout entries name their frame by position in this vector, so the order of frame_layouts()
    // has to be kept.
    impl_->frames.push_back(frame);
  }
  auto parent_of = [this](int frame) -> QWidget* {
    return frame == kOnWindow ? static_cast<QWidget*>(this)
                              : impl_->frames.at(static_cast<std::size_t>(frame));
  };
  auto caption = [&](int frame, const QString& name, std::string_view text, const Box& box,
                     Align align) {
    auto* label = styled(new QLabel(parent_of(frame)));
    label->setText(qs(text));
    label->setObjectName(name);
    label->setGeometry(qt_rect(box));
    label->setAlignment(qt_alignment(align));
  };

  // A caption without a name of its own is named after its text, with ".caption" added.
  for (const CaptionLayout& c : caption_layouts())
    caption(c.frame, c.name.empty() ? qs(c.text) + QStringLiteral(".caption") : qs(c.name), c.text,
            c.box, c.align);
  // The horizontal position goes into the object name as well, which keeps headings with equal
  // text in one frame apart.
  for (const HeadingRow& row : heading_rows())
    for (int port = 0; port < kPortCount; ++port)
      caption(row.frame,
              qs(frame_layouts()[static_cast<std::size_t>(row.frame)].name) +
                  QStringLiteral(".heading(%1@%2)").arg(qs(heading_text(row.kind, port))).arg(row.x[port]),
              heading_text(row.kind, port), heading_box(row, port), Align::kLeft);

  for (const ControlLayout& layout : control_layouts()) {
    const ControlInfo& info = control_info(layout.id);
    QWidget* parent = parent_of(layout.frame);
    if (!layout.label.text.empty())
      caption(layout.frame, qs(info.name) + QStringLiteral(".row_label"), layout.label.text,
              row_label_box(layout), layout.label.align);
    for (int e = 0; e < info.count; ++e) {
      QWidget* widget = nullptr;
      switch (info.kind) {
        case ControlKind::kStatusLine: {
          auto* label = styled(new ElidedLabel(parent));  // some texts are wider than the line
          label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
          label->setAccessibleDescription(describe(layout, e));
          widget = label;
          break;
        }
        case ControlKind::kValueLabel: {
          auto* label = styled(new QLabel(parent));
          value_look.apply(*label);
          label->setAccessibleDescription(describe(layout, e));
          widget = label;
          break;
        }
        case ControlKind::kCheckBox: {
          auto* box = styled(new QCheckBox(parent));
          box->setAccessibleName(describe(layout, e));
          widget = box;
          break;
        }
        case ControlKind::kButton: {
          auto* button = styled(new QPushButton(parent));
          button->setAutoDefault(false);
          button->setAccessibleDescription(describe(layout, e));
          widget = button;
          break;
        }
        case ControlKind::kFunctionList: {
          auto* combo = styled(new FunctionList(parent));
          combo->setEditable(false);
          // Adding the first entry can make Qt select it; the full mirror in the constructor later
          // sets the index the model holds, -1 for none.
          for (std::string_view entry : control_entries(layout.id)) combo->addItem(qs(entry));
          combo->setMaxVisibleItems(16);
          combo->setAccessibleName(describe(layout, e));
          widget = combo;
          break;
        }
        case ControlKind::kListBox: {
          auto* list = styled(new PickList(parent));
          list->setSelectionMode(QAbstractItemView::SingleSelection);
          list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
          list->setUniformItemSizes(true);
          for (std::string_view entry : control_entries(layout.id)) list->addItem(qs(entry));
          list->setAccessibleName(describe(layout, e));
          widget = list;
          break;
        }
      }
      widget->setObjectName(widget_name(layout.id, e));
      widget->setGeometry(qt_rect(element_box(layout, e)));
      if (auto* list = dynamic_cast<PickList*>(widget)) {
        // The address list shows one entry and scrolls; the mode list shows all three.
        const bool one_row = layout.id == ControlId::I2CAddress;
        list->setVerticalScrollBarPolicy(one_row ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
      }
      impl_->widgets[index_of(layout.id)][e] = widget;
      // Connected last, so that filling and placing the widget cannot reach a handler.
      connect_events(layout.id, e, widget);
    }
  }
}

// Ties a widget's user events to the form's handlers. The mirroring flag is tested in the callback
// itself, before run(), because a posted handler executes later, when the flag no longer tells
// where the event came from.
void Form1Window::connect_events(ControlId id, int element, QWidget* widget) {
  switch (control_info(id).kind) {
    case ControlKind::kCheckBox:
      // clicked: the user's toggles only, never setChecked().
      connect(static_cast<QCheckBox*>(widget), &QCheckBox::clicked, this,
              [this, id, element](bool checked) {
                if (impl_->mirroring) return;
                run([this, id, element, checked] { form_.user_set_checked(id, element, checked); });
              });
      break;
    case ControlKind::kFunctionList:
      // Qt emits activated for the user's choice and not for setCurrentIndex(), and it does so
      // even when the same entry is chosen again.
      connect(static_cast<QComboBox*>(widget), &QComboBox::activated, this,
              [this, id, element](int position) {
                if (impl_->mirroring) return;
                run([this, id, element, position] { form_.user_select(id, element, position); });
              });
      break;
    case ControlKind::kButton:
      connect(static_cast<QPushButton*>(widget), &QPushButton::clicked, this,
              [this, id, element] {
                if (!impl_->mirroring) press(id, element);
              });
      break;
    case ControlKind::kListBox: {
      auto* list = static_cast<PickList*>(widget);
      list->on_pick = [this, id](int row) {
        if (!impl_->mirroring) pick(id, row);
      };
      list->watch_selection();
      break;
    }
    case ControlKind::kStatusLine:
    case ControlKind::kValueLabel:
      break;
  }
}

// Chooses the form handler for a button. The per-port write buttons pass their element as the
// index, captured by value because the handler may run after this call has returned.
void Form1Window::press(ControlId id, int element) {
  const auto index = static_cast<int16_t>(element);
  switch (id) {
    case ControlId::auto_read: run([this] { form_.auto_read_Click(); }); break;
    case ControlId::read_from_device_register_0:
      run([this] { form_.read_from_device_register_0_Click(); });
      break;
    case ControlId::write_to_register_01: run([this] { form_.write_to_register_01_Click(); }); break;
    case ControlId::write_to_register_1111:
      run([this] { form_.write_to_register_1111_Click(); });
      break;
    case ControlId::write_to_register_10:
      run([this, index] { form_.write_to_register_10_Click(index); });
      break;
    case ControlId::write_to_register_11:
      run([this, index] { form_.write_to_register_11_Click(index); });
      break;
    // A button without a case above does nothing when pressed, so a new button needs one.
    default: break;
  }
}

void Form1Window::pick(ControlId id, int row) {
  // Selection and click handler travel as one unit: the handler reads the position just stored,
  // and no other posted event can come between them.
  run([this, id, row] {
    form_.user_select(id, 0, row);
    if (id == ControlId::mode_list)
      form_.mode_list_Click();
    else if (id == ControlId::I2CAddress)
      form_.I2CAddress_Click();
  });
}

void Form1Window::run(std::function<void()> handler) {
  if (impl_->closed || impl_->close_pending) return;
  if (thread_) {
    // Returns without waiting or syncing; the widgets catch up when the thread's on_changed
    // callback calls sync().
    thread_->post([handler = std::move(handler)](Form1&) { handler(); });
    return;
  }
  // Lowers the count in its destructor, so a handler that leaves by an exception cannot keep the
  // window from closing.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  };
  {
    Depth depth(impl_->handler_depth);
    handler();
    sync();
  }
  // Only the outermost handler carries out a delayed close. A tick run while the jumper box waits
  // goes from depth 2 back to 1 and leaves it alone; the mode handler beneath then reaches 0 and
  // closes.
  if (impl_->handler_depth == 0 && impl_->close_pending) close();
}

void Form1Window::sync() {
  const ControlModel& model = this->model();
  impl_->last_changes = 0;
  // An idle tick costs one comparison and reports 0 changes, as the count was cleared just before.
  if (model.generation() == impl_->mirrored_generation) return;
  impl_->mirroring = true;
  int changes = 0;
  // The generation tells that something changed, and the revisions tell which elements did.
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e)
      if (model.state(info.id, e).revision != impl_->shown[index_of(info.id)][e].revision)
        changes += mirror(info.id, e, false);
  impl_->mirroring = false;
  impl_->mirrored_generation = model.generation();
  impl_->last_changes = changes;
}

int Form1Window::last_sync_changes() const { return impl_->last_changes; }

// Brings one widget up to date and returns how many parts of its state were updated; `all` skips
// the comparisons. A status line whose text and tip both differ counts as 2.
int Form1Window::mirror(ControlId id, int element, bool all) {
  const ControlState& now = model().state(id, element);
  ControlState& shown = impl_->shown[index_of(id)][element];
  QWidget* widget = impl_->widgets[index_of(id)][element];
  // Silences the widget's own signals while its setters run, and lifts the block on return.
  const QSignalBlocker block(widget);
  int changes = 0;
  const ControlKind kind = control_info(id).kind;

  if (all || now.text != shown.text) {
    const QString text = qs(now.text);
    switch (kind) {
      case ControlKind::kStatusLine:
      case ControlKind::kValueLabel: static_cast<QLabel*>(widget)->setText(text); break;
      case ControlKind::kCheckBox: static_cast<QCheckBox*>(widget)->setText(text); break;
      case ControlKind::kButton: static_cast<QPushButton*>(widget)->setText(text); break;
      case ControlKind::kFunctionList:
      case ControlKind::kListBox: break;
    }
    ++changes;
  }
  // The status line is narrower than some of its texts: the whole text is
  // also its tool tip.
  const std::string& tip =
      kind == ControlKind::kStatusLine && now.tool_tip.empty() ? now.text : now.tool_tip;
  // The tips are compared as displayed, with the same fallback to the text, so a status line whose
  // tip is filled in with its own text is not updated for nothing.
  const std::string& shown_tip =
      kind == ControlKind::kStatusLine && shown.tool_tip.empty() ? shown.text : shown.tool_tip;
  if (all || tip != shown_tip) {
    widget->setToolTip(qs(tip));
    ++changes;
  }
  if (kind == ControlKind::kCheckBox && (all || now.checked != shown.checked)) {
    static_cast<QCheckBox*>(widget)->setChecked(now.checked != 0);
    ++changes;
  }
  if (all || now.selected != shown.selected) {
    if (kind == ControlKind::kFunctionList) {
      static_cast<QComboBox*>(widget)->setCurrentIndex(now.selected);
      ++changes;
    } else if (kind == ControlKind::kListBox) {
      auto* list = static_cast<PickList*>(widget);
      // A list's selection model is a separate object that the blocker above does not cover, so
      // the list gets a flag of its own.
      list->mirroring = true;
      // A position the list does not have counts as no selection: with three entries, both -1 and
      // 3 clear it.
      if (now.selected < 0 || now.selected >= list->count()) {
        list->clearSelection();
      } else {
        list->setCurrentRow(now.selected, QItemSelectionModel::ClearAndSelect);
      }
      list->mirroring = false;
      ++changes;
    }
  }
  if (all || now.enabled != shown.enabled) {
    widget->setEnabled(now.enabled);
    ++changes;
  }
  // Copies the revision along with the values, which makes sync() skip this element until its next
  // change.
  shown = now;
  return changes;
}

QWidget* Form1Window::widget_for(ControlId id, int element) const {
  // Asking for element 1 of a single control gives null, as does a negative element.
  if (element < 0 || element >= control_info(id).count) return nullptr;
  return impl_->widgets[index_of(id)][element];
}

// May run twice for one close. While work is pending the event is ignored and the window stays;
// when the work is done, close() is called again and this function can finish.
void Form1Window::closeEvent(QCloseEvent* event) {
  if (impl_->closed) {
    event->accept();
    return;
  }
  // Stopped even when the close is delayed, so no further ticks join the work being waited for.
  timer_.stop();
  if (thread_) {
    // The panel's thread finishes what it was handed (a read cycle in
    // progress, events that came before the close), then unloads the panel;
    // then the window closes for good.
    prompt_.shut();
    // Further attempts to close while one is pending must not ask the thread to unload again.
    if (!impl_->close_pending) {
      impl_->close_pending = true;
      thread_->close([this] {
        // Has to be set before close(), which comes straight back into closeEvent and is accepted
        // at the top.
        impl_->closed = true;
        close();
      });
    }
    event->ignore();
    return;
  }
  if (impl_->handler_depth > 0) {
    // A handler is still on the stack (waiting in the jumper box): unloading
    // now would close the adapter under it. Let it finish, then close.
    impl_->close_pending = true;
    prompt_.shut();
    event->ignore();
    return;
  }
  // Set before the unload, so that run() refuses events from here on.
  impl_->closed = true;
  prompt_.shut();
  form_.Form_Unload();
  event->accept();
}

}  // namespace qlm
