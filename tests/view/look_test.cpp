// Where the panel's drawing misled a person: scroll buttons without arrows, a
// focus frame reduced to a dotted line beside a check box, and a jumper box
// in the desktop's style with an icon on its OK button, a function list's
// popup (built when it first opens) in the desktop's style.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>

#include "panel_style.h"
#include "window_fixture.h"

namespace qlm::test {
namespace {

using C = ControlId;

class LookTest : public WindowTest {};

// For each row of `rect`, how many of its pixels have `colour`.
std::vector<int> pixels_per_row(const QImage& image, const QRect& rect, const QColor& colour) {
  std::vector<int> rows;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    int n = 0;
    for (int x = rect.left(); x <= rect.right(); ++x) n += image.pixelColor(x, y) == colour;
    rows.push_back(n);
  }
  return rows;
}

// +1: the rows widen downwards (an arrow pointing up), -1: they narrow
// (pointing down), 0: no arrow there.
int arrow_direction(const std::vector<int>& rows) {
  std::size_t first = rows.size(), last = 0;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i] > 0) {
      first = std::min(first, i);
      last = i;
    }
  if (first >= rows.size() || first == last) return 0;
  return rows[first] < rows[last] ? 1 : rows[first] > rows[last] ? -1 : 0;
}

TEST_F(LookTest, AddressListScrollButtonsCarryArrowsUpAndDown) {
  QScrollBar* bar = list(C::I2CAddress)->verticalScrollBar();
  QStyleOptionSlider option;
  option.initFrom(bar);
  option.orientation = Qt::Vertical;
  option.minimum = bar->minimum();
  option.maximum = bar->maximum();
  option.pageStep = bar->pageStep();
  option.singleStep = bar->singleStep();
  option.subControls = QStyle::SC_All;
  const QImage image = bar->grab().toImage();
  const QColor ink = bar->palette().color(QPalette::Active, QPalette::ButtonText);
  struct Case {
    QStyle::SubControl button;
    int direction;
    const char* name;
  };
  for (const Case& c : {Case{QStyle::SC_ScrollBarSubLine, 1, "up"},
                        Case{QStyle::SC_ScrollBarAddLine, -1, "down"}}) {
    const QRect button = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, c.button, bar);
    ASSERT_TRUE(button.isValid()) << c.name;
    // Inside the bevel's outer line, whose bottom and right edges are dark too.
    const std::vector<int> rows = pixels_per_row(image, button.adjusted(1, 1, -1, -1), ink);
    EXPECT_EQ(arrow_direction(rows), c.direction)
        << "the " << c.name << " button (" << button.width() << " x " << button.height()
        << " px) shows no arrow pointing " << c.name;
  }
}

TEST_F(LookTest, AFocusedCheckBoxFramesItsBoxAndDrawsNothingBesideIt) {
  click_entry(C::mode_list, 1);  // "Semi-Auto": the check boxes can be used
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // A single box ("Check1") and a per-port one ("Port Status"): both captions
  // are cut off by the 17 px width.
  for (const auto& [id, element] : {std::pair{C::tsd_fault, 0}, std::pair{C::port_enable, 2}}) {
    auto* box = widget<QCheckBox>(id, element);
    SCOPED_TRACE(box->objectName().toStdString());
    ASSERT_TRUE(box->isEnabled());
    window->setFocus();
    const QImage plain = box->grab().toImage();
    box->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(box->hasFocus());
    const QImage focused = box->grab().toImage();
    ASSERT_EQ(plain.size(), focused.size());

    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    int inside = 0, beside = 0;
    for (int y = 0; y < plain.height(); ++y)
      for (int x = 0; x < plain.width(); ++x)
        if (plain.pixel(x, y) != focused.pixel(x, y)) ++(indicator.contains(x, y) ? inside : beside);
    EXPECT_GT(inside, 8) << "no focus frame in the box";
    EXPECT_EQ(beside, 0) << "focus drawn outside the box";
  }
}

// A desktop whose style puts icons on dialog buttons, as some do.
class IconButtonsStyle final : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

TEST_F(LookTest, TheJumperBoxWearsThePanelsLookWithAPlainOk) {
  const QString desktop_style = QApplication::style()->name();
  QApplication::setStyle(new IconButtonsStyle(QStyleFactory::create(desktop_style)));
  int boxes_seen = 0;
  while_shown = [&](QMessageBox& box) {
    ++boxes_seen;
    EXPECT_EQ(box.style(), window->style());
    for (QWidget* part : box.findChildren<QWidget*>())
      EXPECT_EQ(part->style(), window->style()) << part->metaObject()->className();
    EXPECT_EQ(box.font(), panel_font());
    const QList<QAbstractButton*> buttons = box.buttons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(box.standardButton(buttons.front()), QMessageBox::Ok);
    EXPECT_TRUE(buttons.front()->icon().isNull()) << "the OK button carries an icon";
  };
  click_entry(C::mode_list, 0);
  QApplication::setStyle(desktop_style);
  EXPECT_EQ(boxes_seen, 1);
  EXPECT_NE(window->style(), QApplication::style()) << "the panel wears the desktop's style";
  EXPECT_EQ(window->style(), panel_style());
}

TEST_F(LookTest, AFunctionListsPopupOpensInThePanelsStyle) {
  auto* list = widget<QComboBox>(C::function_combo_box, 2);
  EXPECT_EQ(list->findChild<QAbstractItemView*>(), nullptr) << "popup built before it opened";
  // The popup of a list that was given the panel's style with its entries in place.
  QComboBox reference;
  reference.setFont(list->font());
  for (int i = 0; i < list->count(); ++i) reference.addItem(list->itemText(i));
  reference.setStyle(panel_style());
  list->setEnabled(true);
  list->showPopup();
  QAbstractItemView* view = list->view();
  EXPECT_TRUE(view->isVisible());
  EXPECT_EQ(view->model()->rowCount(), 16);
  for (QWidget* part : list->findChildren<QWidget*>())
    EXPECT_EQ(part->style(), panel_style()) << part->metaObject()->className();
  EXPECT_STREQ(view->itemDelegate()->metaObject()->className(),
               reference.view()->itemDelegate()->metaObject()->className());
  EXPECT_EQ(view->sizeHintForRow(0), reference.view()->sizeHintForRow(0));
  list->hidePopup();
}

}  // namespace
}  // namespace qlm::test
