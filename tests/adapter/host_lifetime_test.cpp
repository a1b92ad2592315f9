// The program-wide host: created with its control on first use, destroyed (and
// the control released) on unload, created anew on the next use.
#include <gtest/gtest.h>

#include "adapter_error.h"
#include "fake_host_test.h"

namespace qlm::test {
namespace {

using HostLifetime = FakeHostTest;

TEST_F(HostLifetime, AccessorCreatesTheHostOnceWithItsControl) {
  EXPECT_FALSE(frmUSB_exists());
  AdapterHost& first = frmUSB();
  AdapterHost& again = frmUSB();
  EXPECT_EQ(&first, &again);
  EXPECT_TRUE(frmUSB_exists());
  EXPECT_EQ(controls_created, 1);

  int16_t data = 0;
  first.ZrLinkIO1().MiscCommand(kMiscByteRead, 2, 0, data);
  EXPECT_EQ(fake.calls_of("MiscCommand").size(), 1u);
}

TEST_F(HostLifetime, UnloadDestroysTheHostAndReleasesTheControl) {
  frmUSB();
  unload_frmUSB();
  EXPECT_FALSE(frmUSB_exists());
  EXPECT_EQ(fake.calls, std::vector<Call>{{"~control"}});
  unload_frmUSB();  // harmless without a host
  EXPECT_EQ(fake.calls.size(), 1u);
}

TEST_F(HostLifetime, AccessorAfterUnloadCreatesANewHost) {
  frmUSB();
  unload_frmUSB();
  frmUSB();
  EXPECT_TRUE(frmUSB_exists());
  EXPECT_EQ(controls_created, 2);
}

TEST_F(HostLifetime, NoBackendChosenRaises) {
  set_adapter_factory({});
  EXPECT_THROW(frmUSB(), AdapterError);
  EXPECT_FALSE(frmUSB_exists());
}

TEST_F(HostLifetime, AFactoryThatMakesNoControlRaises) {
  set_adapter_factory([] { return std::unique_ptr<AdapterControl>(); });
  EXPECT_THROW(frmUSB(), AdapterError);
  EXPECT_FALSE(frmUSB_exists());
}

}  // namespace
}  // namespace qlm::test
