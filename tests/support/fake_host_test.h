#pragma once
// Fixture: the program-wide adapter host's control is a FakeAdapter the test
// keeps; the host is destroyed after every test, so each starts without one.
#include <gtest/gtest.h>

#include "adapter_host.h"
#include "fake_adapter.h"
#include "forwarding_adapter.h"

namespace qlm::test {

class FakeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    unload_frmUSB();
    install_fake_backend(fake, &controls_created);
  }
  void TearDown() override {
    unload_frmUSB();
    set_adapter_factory({});
  }

  FakeAdapter fake;
  int controls_created = 0;
};

}  // namespace qlm::test
