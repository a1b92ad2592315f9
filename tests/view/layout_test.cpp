// The window as a user sees it: every control there, of its kind, inside its
// frame, clear of its neighbours, with every text it can show fitting it.
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <cmath>

#include "layout_table.h"
#include "window_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

// The Qt class expected behind each kind of control. It is compared with the exact className(), so
// a widget moved to a subclass with its own meta-object needs the new name here. The switch has no
// default, which lets the compiler warn when a new kind is left out.
const char* expected_class(ControlKind kind) {
  switch (kind) {
    case ControlKind::kStatusLine:
    case ControlKind::kValueLabel: return "QLabel";
    case ControlKind::kCheckBox: return "QCheckBox";
    case ControlKind::kFunctionList: return "QComboBox";
    case ControlKind::kListBox: return "QListWidget";
    case ControlKind::kButton: return "QPushButton";
  }
  // Reached only for a value outside the listed kinds. The empty name matches no class, so the
  // comparison fails.
  return "";
}

std::string name_of(const QWidget* w) { return w->objectName().toStdString(); }

// A text fits a label when both its advance and its ink do, and a line of the
// font fits its height.
bool fits_label(const QLabel& label, const QString& text) {
  // Both widths are measured because the ink of a text can reach past its advance, and the advance
  // can exceed the ink, for example by a trailing space.
  const QFontMetrics fm(label.font());
  const int room = label.contentsRect().width();
  return fm.horizontalAdvance(text) <= room && fm.boundingRect(text).width() <= room &&
         fm.height() <= label.contentsRect().height();
}

// Intersections one pixel thick are the grid's own (17 px boxes on a 16 px
// pitch); anything more hides part of a control.
bool overlaps(const QRect& a, const QRect& b) {
  // Two 17 px boxes starting at x = 0 and x = 16 share one column, so the width is 1 and they
  // pass. At x = 15 they would share two and count as overlapping if they also share more than one
  // row. Rectangles that do not meet give an empty intersection and pass.
  const QRect i = a.intersected(b);
  return i.width() > 1 && i.height() > 1;
}

class LayoutTest : public WindowTest {};

TEST_F(LayoutTest, EveryControlElementHasAWidgetOfItsKindAndName) {
  for (const ControlInfo& info : all_controls()) {
    // Runs to kPortCount even for controls with fewer elements, so that widget_for is also checked
    // to return null past the control's count.
    for (int e = 0; e < kPortCount; ++e) {
      QWidget* w = window->widget_for(info.id, e);
      if (e >= info.count) {
        EXPECT_EQ(w, nullptr) << info.name << " has no element " << e;
        continue;
      }
      ASSERT_NE(w, nullptr) << info.name << "(" << e << ")";
      EXPECT_STREQ(w->metaObject()->className(), expected_class(info.kind)) << name_of(w);
      EXPECT_EQ(w->objectName(), widget_name(info.id, e));
      // findChild returns the first match, so getting this very widget back also shows that no
      // other widget found earlier has taken its name.
      EXPECT_EQ(window->findChild<QWidget*>(widget_name(info.id, e)), w);
      // Its frame by name, or the window itself for the header row.
      const ControlLayout& layout = layout_of(info.id);
      // Given only a pointer, fromUtf8 reads up to a zero byte, so the frame names in the layout
      // table must be zero-terminated.
      const QString parent =
          layout.frame == kOnWindow
              ? QString()
              : QString::fromUtf8(frame_layouts()[static_cast<std::size_t>(layout.frame)].name.data());
      if (layout.frame == kOnWindow) {
        EXPECT_EQ(w->parentWidget(), window.get()) << name_of(w);
      } else {
        EXPECT_EQ(w->parentWidget()->objectName(), parent) << name_of(w);
      }
      EXPECT_TRUE(w->isVisible()) << name_of(w);
    }
  }
  // Names carry a zero-based index only where the control has several elements; a single one keeps
  // its bare name.
  EXPECT_EQ(widget_name(C::port_fault, 2), "port_fault(2)");
  EXPECT_EQ(widget_name(C::chip_id, 0), "chip_id");
}

TEST_F(LayoutTest, WindowHasItsTitleAndFixedClientSize) {
  EXPECT_EQ(window->windowTitle(), "QLM6610 EVM 14-08-2006");
  EXPECT_EQ(window->size(), QSize(781, 671));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  EXPECT_EQ(window->minimumSize(), QSize(781, 671));
  EXPECT_EQ(window->maximumSize(), QSize(781, 671));
  EXPECT_EQ(window->findChildren<QGroupBox*>().size(), 8);
  EXPECT_TRUE(window->timer().interval() == 1000);
}

TEST(LayoutTimer, RunsFromCreation) {
  QtMessagePrompt prompt;
  std::ostringstream errors;
  Form1 form(prompt, errors);
  // Built without the fixture, so that nothing else has touched the timer before the check. The
  // window is declared last and so destroyed first, while the form and prompt it was given still
  // exist.
  Form1Window window(form, prompt);
  EXPECT_TRUE(window.timer().isActive());
  EXPECT_EQ(window.timer().interval(), 1000);
}

// Checks the window and then every group box as a parent of its direct children. Positions are
// relative to the parent, so widgets of different frames are never compared with each other.
TEST_F(LayoutTest, ControlsAndCaptionsStayInsideTheirParentAndClearOfEachOther) {
  std::vector<QWidget*> parents{window.get()};
  for (QGroupBox* frame : window->findChildren<QGroupBox*>()) parents.push_back(frame);
  for (QWidget* parent : parents) {
    // Children that are not widgets are skipped, and so are widgets that are windows of their own,
    // such as dialogs, as these are not placed inside the parent.
    std::vector<QWidget*> kids;
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) kids.push_back(w);
    // With no children the loops below would pass without checking anything.
    ASSERT_FALSE(kids.empty()) << name_of(parent);
    QRect inside = parent->rect();
    if (auto* frame = qobject_cast<QGroupBox*>(parent)) {
      // Inside the frame's border, and clear of its caption.
      QStyleOptionGroupBox option;
      // initFrom fills in the general state, such as rectangle and font, but not the title or the
      // parts to draw. The style needs both to work out where the caption stands.
      option.initFrom(frame);
      option.text = frame->title();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      const QRect caption =
          frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
      EXPECT_GE(caption.width(), QFontMetrics(frame->font()).horizontalAdvance(frame->title()))
          << name_of(frame);
      for (QWidget* kid : kids)
        EXPECT_FALSE(overlaps(kid->geometry(), caption)) << name_of(kid) << " hides the caption of "
                                                         << name_of(frame);
      // One pixel comes off each side for the border. The window itself has none here, so its
      // whole rectangle counts.
      inside = inside.adjusted(1, 1, -1, -1);
    }
    for (std::size_t i = 0; i < kids.size(); ++i) {
      EXPECT_TRUE(inside.contains(kids[i]->geometry()))
          << name_of(kids[i]) << " stands outside " << name_of(parent);
      // Starting at i + 1 takes each pair once, which is enough because overlaps gives the same
      // answer either way round.
      for (std::size_t j = i + 1; j < kids.size(); ++j)
        EXPECT_FALSE(overlaps(kids[i]->geometry(), kids[j]->geometry()))
            << name_of(kids[i]) << " and " << name_of(kids[j]) << " overlap";
    }
  }
}

TEST_F(LayoutTest, EnabledStatesAtCreation) {
  // A window created before load shows the controls as created.
  QtMessagePrompt fresh_prompt;
  // Form_Load is not called on this form, so what its window shows comes from creation alone,
  // unlike the fixture's window.
  Form1 fresh(fresh_prompt, errors);
  Form1Window fresh_window(fresh, fresh_prompt);
  for (const ControlInfo& info : all_controls())
    for (int e = 0; e < info.count; ++e) {
      QWidget* w = fresh_window.widget_for(info.id, e);
      EXPECT_EQ(w->isEnabled(), info.enabled_at_creation) << name_of(w);
      if (auto* box = qobject_cast<QCheckBox*>(w)) {
        EXPECT_FALSE(box->isChecked()) << name_of(w);
      }
      if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // -1 is Qt's index for no current entry; 0 would mean that the first function had been
        // chosen.
        EXPECT_EQ(combo->currentIndex(), -1) << name_of(w);
        EXPECT_FALSE(combo->isEditable());
      }
      if (auto* l = qobject_cast<QListWidget*>(w)) {
        EXPECT_TRUE(l->selectedItems().isEmpty()) << name_of(w);
        EXPECT_EQ(l->selectionMode(), QAbstractItemView::SingleSelection);
      }
      if (info.kind == ControlKind::kValueLabel) {
        EXPECT_TRUE(qobject_cast<QLabel*>(w)->text().isEmpty()) << name_of(w);
      }
    }
  EXPECT_EQ(qobject_cast<QLabel*>(fresh_window.widget_for(C::open_first_free_device_succcess))->text(), "?");
  EXPECT_EQ(qobject_cast<QPushButton*>(fresh_window.widget_for(C::auto_read))->text(), "Enable Auto Read");
  EXPECT_EQ(fresh_window.widget_for(C::mode_list)->toolTip(), "Mode select");
}

TEST_F(LayoutTest, EveryCaptionFitsItsLabel) {
  int captions = 0;
  for (QLabel* label : window->findChildren<QLabel*>()) {
    // Elements of a control array have "(" in their names and hold values, which other tests
    // measure. Headings have an index too but are captions, so they stay. The three labels named
    // next are values without an index and must be excluded by hand.
    if (label->objectName().contains("(") && !label->objectName().contains(".heading")) continue;
    if (label == window->widget_for(C::open_first_free_device_succcess) ||
        label == window->widget_for(C::chip_id) || label == window->widget_for(C::chip_revision))
      continue;
    ++captions;
    EXPECT_TRUE(fits_label(*label, label->text()))
        << "\"" << label->text().toStdString() << "\" is cut off in " << name_of(label) << " ("
        << QFontMetrics(label->font()).horizontalAdvance(label->text()) << " px in "
        << label->width() << ")";
  }
  // Row labels, headings and the free captions.
  int expected = static_cast<int>(caption_layouts().size() + heading_rows().size() * kPortCount);
  // The count guards the name filter above: if a renamed label were skipped by mistake, or a value
  // label slipped in, the totals would differ. Each control adds one only when its layout has a
  // label text.
  for (const ControlLayout& layout : control_layouts()) expected += layout.label.text.empty() ? 0 : 1;
  EXPECT_EQ(captions, expected);
}

TEST_F(LayoutTest, StatusTextsOfLoadFitTheStatusLine) {
  auto* status = widget<QLabel>(C::open_first_free_device_succcess);
  // The length is passed along with the pointer because a string_view need not end in a zero byte.
  // The text is only measured, never put on the label.
  for (std::string_view text : {kFoundText, kNotFoundText})
    EXPECT_TRUE(fits_label(*status, QString::fromUtf8(text.data(), text.size()))) << text;
}

TEST_F(LayoutTest, EveryCodeTextFitsItsValueLabel) {
  // All eight codes are measured on every port's labels without a read, so texts that no reading
  // in these tests produces are covered too.
  for (int code = 0; code < 8; ++code) {
    for (int port = 0; port < kPortCount; ++port) {
      EXPECT_TRUE(fits_label(*widget<QLabel>(C::class_label, port),
                             QString::fromUtf8(class_text(code).data(), class_text(code).size())))
          << class_text(code);
      EXPECT_TRUE(fits_label(*widget<QLabel>(C::fault_label, port),
                             QString::fromUtf8(fault_text(code).data(), fault_text(code).size())))
          << fault_text(code);
      EXPECT_TRUE(fits_label(
          *widget<QLabel>(C::detect_status_label, port),
          QString::fromUtf8(detect_status_text(code).data(), detect_status_text(code).size())))
          << detect_status_text(code);
    }
  }
}

// A register address is reg * 8 + port, so register 15 of port index 3 is 15 * 8 + 3 = 123. The
// values must be in place before the mode is picked, since the pick makes the read that fills the
// labels.
TEST_F(LayoutTest, LargestReadingsFitTheirValueLabels) {
  // Every register 0xFF: 15-bit readings at their maximum, in the mode that
  // shows every measured value.
  for (int reg = 0; reg < 16; ++reg)
    for (int port = 0; port < kPortCount; ++port) fake.registers[static_cast<int16_t>(reg * 8 + port)] = 0xFF;
  while_shown = nullptr;
  click_entry(C::mode_list, 2);
  // Without this read the labels would not hold the largest values, and the fit checks below would
  // prove little.
  ASSERT_EQ(read_cycles(), 1u);
  for (const ControlInfo& info : all_controls()) {
    if (info.kind != ControlKind::kValueLabel) continue;
    for (int e = 0; e < info.count; ++e) {
      auto* label = widget<QLabel>(info.id, e);
      EXPECT_TRUE(fits_label(*label, label->text()))
          << "\"" << label->text().toStdString() << "\" is cut off in " << name_of(label);
    }
  }
}

TEST_F(LayoutTest, ButtonCaptionsFit) {
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    std::vector<QString> texts{button->text()};
    // This caption changes while the program runs, so every wording is measured, not just the
    // current one. The wording at creation differs from the later one in its capitals, and so
    // possibly in width.
    if (button == window->widget_for(C::auto_read))
      texts = {"Enable Auto Read", "Enable auto read", "Disable auto read"};
    QStyleOptionButton option;
    option.initFrom(button);
    // The contents rectangle leaves out the button's border and padding; the full width would let
    // a caption pass that is cut off when drawn.
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    for (const QString& text : texts)
      EXPECT_LE(button->fontMetrics().horizontalAdvance(text), room.width())
          << "\"" << text.toStdString() << "\" in " << name_of(button);
  }
}

TEST_F(LayoutTest, FunctionListEntriesFitTheirField) {
  // Only the first port's list is measured here; the others are not checked.
  auto* combo = widget<QComboBox>(C::function_combo_box, 0);
  ASSERT_EQ(combo->count(), 16);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(combo->itemText(i).toStdString(), std::string(function_texts()[static_cast<std::size_t>(i)]));
  QStyleOptionComboBox option;
  option.initFrom(combo);
  // The edit field leaves out the drop-down arrow, which the widget's full width would include.
  const QRect field =
      combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
  // Two pixels of slack are asked for, so a text 100 px wide needs a field of at least 102.
  for (int i = 0; i < combo->count(); ++i)
    EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) + 2, field.width())
        << combo->itemText(i).toStdString();
}

TEST_F(LayoutTest, ModeListShowsAllThreeEntriesWithoutScrolling) {
  QListWidget* modes = list(C::mode_list);
  ASSERT_EQ(modes->count(), 3);
  const QStringList expected{"Auto", "Semi-Auto", "Power Management"};
  // Item views in Qt's common styles leave this much space on each side of an entry's text. A
  // style metric of 2 gives 3 px a side, so the text needs its own width plus 6.
  const int margin = modes->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, modes) + 1;
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(modes->item(row)->text(), expected[row]);
    const QRect r = modes->visualItemRect(modes->item(row));
    EXPECT_TRUE(modes->viewport()->rect().contains(r)) << "entry " << row << " not fully visible";
    EXPECT_GE(r.height(), modes->fontMetrics().height());
    EXPECT_LE(modes->fontMetrics().horizontalAdvance(expected[row]) + 2 * margin, r.width())
        << expected[row].toStdString();
  }
  EXPECT_FALSE(modes->verticalScrollBar()->isVisible());
}

TEST_F(LayoutTest, AddressListShowsOneEntryAndScrolls) {
  QListWidget* addresses = list(C::I2CAddress);
  ASSERT_EQ(addresses->count(), 31);
  // Entries count from 1 while rows count from 0, so row 30 reads "31".
  for (int row = 0; row < 31; ++row) EXPECT_EQ(addresses->item(row)->text(), QString::number(row + 1));
  EXPECT_TRUE(addresses->verticalScrollBar()->isVisible());
  const QRect first = addresses->visualItemRect(addresses->item(0));
  EXPECT_GE(first.height(), addresses->fontMetrics().height());
  // A row nearly as high as the viewport leaves at most one pixel for the next entry.
  EXPECT_GE(first.height(), addresses->viewport()->height() - 1) << "more than one row would show";
  EXPECT_LE(addresses->fontMetrics().horizontalAdvance("31") + 2, first.width());
  // The scroll bar steps one entry at a time, to the last.
  QApplication::processEvents();
  // The bar counts entries, not pixels: with one of 31 in sight, 30 steps remain and the value is
  // the row at the top.
  EXPECT_EQ(addresses->verticalScrollBar()->maximum(), 30);
  EXPECT_EQ(addresses->verticalScrollBar()->singleStep(), 1);
  addresses->verticalScrollBar()->setValue(addresses->verticalScrollBar()->maximum());
  QApplication::processEvents();
  // Intersecting is enough, because a row may be slightly taller than the viewport and could then
  // never be contained in it.
  EXPECT_TRUE(addresses->viewport()->rect().intersects(addresses->visualItemRect(addresses->item(30))));
}

// Relative luminance as used by WCAG, from 0 for black to 1 for white. Each channel is made linear
// before weighting: for the panel's orange (255, 128, 0), red gives 1, green about 0.216 and blue
// 0, so the result is about 0.2126 + 0.7152 * 0.216 = 0.367.
double luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}
// The order of the colours does not matter, and the result runs from 1 to 21. Adding 0.05 also
// keeps black from dividing by zero. Orange on black gives about 0.417 / 0.05 = 8.3.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST_F(LayoutTest, ValueLabelsAreOrangeBoldOnBlackAndDimmedWhenDisabled) {
  // These four stand in for the value labels; the others are not checked here.
  for (ControlId id : {C::chip_id, C::class_label, C::degrees_c, C::resistance_measurement_active}) {
    auto* label = widget<QLabel>(id);
    SCOPED_TRACE(name_of(label));
    // A child label does not paint its Window colour unless this is set, so the black below would
    // be in the palette but not on screen.
    EXPECT_TRUE(label->autoFillBackground());
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(label->font().bold());
    const QPalette& p = label->palette();
    EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), QColor(0, 0, 0));
    EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), QColor(255, 128, 0));
    EXPECT_EQ(p.color(QPalette::Disabled, QPalette::Window), QColor(0, 0, 0));
    const QColor dimmed = p.color(QPalette::Disabled, QPalette::WindowText);
    // Together the two limits leave a band: below about 6.3, three quarters of the orange's 8.3,
    // so that disabled looks different, yet at least 3.
    EXPECT_LT(contrast(dimmed, Qt::black), contrast(QColor(255, 128, 0), Qt::black) * 0.75);
    EXPECT_GE(contrast(dimmed, Qt::black), 3.0) << "disabled values must stay readable";
  }
  // The rest of the panel uses the window's font at regular weight.
  EXPECT_FALSE(window->findChild<QLabel*>("chip_id.row_label")->font().bold());
  EXPECT_FALSE(widget<QPushButton>(C::auto_read)->font().bold());
}

TEST_F(LayoutTest, AccessibleInterfacesNameEveryControlAtItsPlace) {
  // Accessible rectangles are in screen coordinates, so the window's rectangle is mapped to the
  // screen before comparing.
  const QRect screen_rect(window->mapToGlobal(QPoint(0, 0)), window->size());
  for (const ControlInfo& info : all_controls()) {
    for (int e = 0; e < info.count; ++e) {
      QWidget* w = window->widget_for(info.id, e);
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr) << name_of(w);
      SCOPED_TRACE(name_of(w));
      EXPECT_TRUE(screen_rect.contains(a->rect())) << "rect outside the window";
      EXPECT_EQ(a->rect().size(), w->size());
      EXPECT_EQ(a->state().disabled, !w->isEnabled());
      const QString name = a->text(QAccessible::Name);
      switch (info.kind) {
        case ControlKind::kCheckBox:
        case ControlKind::kFunctionList:
        case ControlKind::kListBox: EXPECT_FALSE(name.isEmpty()); break;
        case ControlKind::kButton:
          EXPECT_EQ(name, qobject_cast<QPushButton*>(w)->text());
          EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
          break;
        case ControlKind::kStatusLine:
        case ControlKind::kValueLabel:
          // An empty label borrows a name from around it; a shown value is its name.
          if (!qobject_cast<QLabel*>(w)->text().isEmpty()) {
            EXPECT_EQ(name, qobject_cast<QLabel*>(w)->text());
          }
          EXPECT_FALSE(a->text(QAccessible::Description).isEmpty());
          break;
      }
    }
  }
  // The spoken name counts ports from 1, while the element index counts from 0. A control with a
  // single element has no number.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(widget<QCheckBox>(C::port_fault, 0))->text(QAccessible::Name),
            "Port Fault 1");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(widget<QCheckBox>(C::tsd_fault))->text(QAccessible::Name),
            "TSD Fault");
  EXPECT_EQ(QAccessible::queryAccessibleInterface(widget<QLabel>(C::open_first_free_device_succcess))
                ->text(QAccessible::Name),
            "USB to I2C interface found");
}

TEST_F(LayoutTest, AccessibleListEntriesAndCheckStates) {
  QAccessibleInterface* modes = QAccessible::queryAccessibleInterface(list(C::mode_list));
  ASSERT_NE(modes, nullptr);
  QStringList entries;
  // Children that are missing or are not list entries are left out, so only the entries and their
  // order are compared.
  for (int i = 0; i < modes->childCount(); ++i) {
    QAccessibleInterface* child = modes->child(i);
    if (child && child->role() == QAccessible::ListItem) entries << child->text(QAccessible::Name);
  }
  EXPECT_EQ(entries, (QStringList{"Auto", "Semi-Auto", "Power Management"}));

  form.controls().set_checked(C::port_fault, 3, 1);
  // Setting the control changes the form's state; sync() carries it to the check box that the
  // accessible interface reports on. Element 2 is checked as well to show that its neighbour
  // stayed clear.
  window->sync();
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(widget<QCheckBox>(C::port_fault, 3))->state().checked);
  EXPECT_FALSE(QAccessible::queryAccessibleInterface(widget<QCheckBox>(C::port_fault, 2))->state().checked);
}

}  // namespace
}  // namespace qlm::test
