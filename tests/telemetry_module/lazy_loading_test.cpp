// The panel's telemetry window comes from its module, loaded when the window
// first opens: until then no part of Qt Charts is mapped into the program
// (this program, like the panel, links none). A module that cannot be
// loaded is said once, and the panel goes on.
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_host_test.h"
#include "form1_window.h"
#include "panel_telemetry.h"

namespace qlm::test {
namespace {

// Whether a file whose name holds `part` is mapped into this process.
bool mapped(const std::string& part) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(part) != std::string::npos) return true;
  return false;
}

class LazyLoadingTest : public FakeHostTest {
 protected:
  void TearDown() override {
    panel.reset();
    telemetry.reset();
    FakeHostTest::TearDown();
  }
  void start(std::string module_path) {
    panel = std::make_unique<Form1Window>(form, prompt);
    panel->timer().stop();
    telemetry = std::make_unique<PanelTelemetry>(form, errors, open_log_file, telemetry_view_module(module_path));
    telemetry->attach(*panel);
    form.Form_Load();
    panel->sync();
    panel->show();
    QApplication::processEvents();
  }

  QtMessagePrompt prompt;
  std::ostringstream errors;
  Form1 form{prompt, errors};
  std::unique_ptr<Form1Window> panel;
  std::unique_ptr<PanelTelemetry> telemetry;
};

TEST_F(LazyLoadingTest, TheChartsAreMappedOnlyOnceTheWindowOpens) {
  start(QLM_TELEMETRY_MODULE);
  form.read_from_device_register_0_Click();
  EXPECT_EQ(telemetry->recorder().history().size(), 1u) << "the recorder runs with the window closed";
  EXPECT_FALSE(mapped("libQt6Charts")) << "before the window opens";
  EXPECT_FALSE(mapped("qlm6610-telemetry.so"));

  QTest::keyClick(panel.get(), Qt::Key_T, Qt::ControlModifier);
  ASSERT_NE(telemetry->window(), nullptr) << errors.str();
  EXPECT_TRUE(telemetry->window()->isVisible());
  EXPECT_EQ(telemetry->window()->windowTitle(), "QLM6610 telemetry");
  EXPECT_TRUE(mapped("libQt6Charts"));
  EXPECT_TRUE(mapped("qlm6610-telemetry.so"));
  // The window made by the module shows what the panel's recorder holds, and
  // follows its cycles.
  form.read_from_device_register_0_Click();
  EXPECT_EQ(telemetry->recorder().history().size(), 2u);
  telemetry->window()->close();
  telemetry->open_window();
  EXPECT_TRUE(telemetry->window()->isVisible()) << "it opens again";
  EXPECT_EQ(errors.str(), "");
}

TEST_F(LazyLoadingTest, AModuleThatCannotBeLoadedIsSaidOnceAndThePanelGoesOn) {
  start("/nonexistent/qlm6610-telemetry.so");
  telemetry->open_window();
  telemetry->open_window();
  EXPECT_EQ(telemetry->window(), nullptr);
  EXPECT_EQ(errors.str(),
            "qlm6610-panel: cannot load the telemetry window's module: "
            "/nonexistent/qlm6610-telemetry.so (not there)\n");
  form.read_from_device_register_0_Click();
  EXPECT_EQ(telemetry->recorder().history().size(), 1u);
  EXPECT_TRUE(panel->isVisible());
}

}  // namespace
}  // namespace qlm::test
