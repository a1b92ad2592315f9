// A reference for bench_panel_startup: the panel's widgets, texts and
// geometry from its layout tables, made with plain Qt calls and shown at
// once; no style of the panel's, no value labels' look, no names, no model,
// no adapter, no timer. What is left between this and the bare window is the
// cost of the panel window's widgets and texts themselves; what is left
// between the panel and this is the panel's own.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <vector>

#include "layout_table.h"

namespace {

QString qs(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
QRect rect(const qlm::Box& b) { return {b.x, b.y, b.w, b.h}; }

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(qs(qlm::kWindowTitle));
  window.setFixedSize(qlm::kClientWidth, qlm::kClientHeight);
  std::vector<QWidget*> frames;
  for (const qlm::FrameLayout& f : qlm::frame_layouts()) {
    auto* frame = new QGroupBox(qs(f.caption), &window);
    frame->setGeometry(rect(f.box));
    frames.push_back(frame);
  }
  auto parent = [&](int frame) {
    return frame == qlm::kOnWindow ? &window : frames.at(static_cast<std::size_t>(frame));
  };
  auto label = [&](int frame, std::string_view text, const qlm::Box& box) {
    (new QLabel(qs(text), parent(frame)))->setGeometry(rect(box));
  };
  for (const qlm::CaptionLayout& c : qlm::caption_layouts()) label(c.frame, c.text, c.box);
  for (const qlm::HeadingRow& row : qlm::heading_rows())
    for (int port = 0; port < qlm::kPortCount; ++port)
      label(row.frame, qlm::heading_text(row.kind, port), qlm::heading_box(row, port));
  for (const qlm::ControlLayout& layout : qlm::control_layouts()) {
    const qlm::ControlInfo& info = qlm::control_info(layout.id);
    if (!layout.label.text.empty()) label(layout.frame, layout.label.text, qlm::row_label_box(layout));
    for (int e = 0; e < info.count; ++e) {
      QWidget* widget = nullptr;
      switch (info.kind) {
        case qlm::ControlKind::kStatusLine:
        case qlm::ControlKind::kValueLabel: widget = new QLabel(parent(layout.frame)); break;
        case qlm::ControlKind::kCheckBox: widget = new QCheckBox(parent(layout.frame)); break;
        case qlm::ControlKind::kButton: widget = new QPushButton(parent(layout.frame)); break;
        case qlm::ControlKind::kFunctionList: {
          auto* combo = new QComboBox(parent(layout.frame));
          for (std::string_view entry : qlm::control_entries(layout.id)) combo->addItem(qs(entry));
          widget = combo;
          break;
        }
        case qlm::ControlKind::kListBox: {
          auto* list = new QListWidget(parent(layout.frame));
          for (std::string_view entry : qlm::control_entries(layout.id)) list->addItem(qs(entry));
          widget = list;
          break;
        }
      }
      widget->setGeometry(rect(qlm::element_box(layout, e)));
      widget->setEnabled(info.enabled_at_creation);
    }
  }
  window.show();
  return app.exec();
}
