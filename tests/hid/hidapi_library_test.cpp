// hidapi loaded at run time: the system's library resolves every function
// the backend calls, and a missing or foreign library is a one-line reason.
#include <gtest/gtest.h>

#include "hidapi_library.h"

namespace qlm::test {
namespace {

TEST(HidapiLibrary, TheSystemsLibraryLoadsOnceWithEveryFunction) {
  std::string error;
  const hid::HidapiLibrary* hidapi = hid::system_hidapi(error);
  ASSERT_NE(hidapi, nullptr) << error;
  EXPECT_EQ(error, "");
  for (const void* f : {(void*)hidapi->init, (void*)hidapi->enumerate, (void*)hidapi->free_enumeration,
                        (void*)hidapi->open_path, (void*)hidapi->close, (void*)hidapi->write,
                        (void*)hidapi->read_timeout, (void*)hidapi->get_feature_report,
                        (void*)hidapi->send_feature_report, (void*)hidapi->error})
    EXPECT_NE(f, nullptr);
  EXPECT_EQ(hid::system_hidapi(error), hidapi);
  // A device that is not there: hidapi answers, it does not crash.
  EXPECT_EQ(hidapi->open_path("/nonexistent/hidraw99"), nullptr);
  EXPECT_NE(hidapi->error(nullptr), nullptr);
}

struct UnloadableCase {
  const char* file;
  const char* reason_has;  // part of the loader's reason after the prefix
  friend void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.file; }
};

class HidapiUnloadable : public ::testing::TestWithParam<UnloadableCase> {};

TEST_P(HidapiUnloadable, SaysWhichLibraryAndWhy) {
  std::string error;
  EXPECT_EQ(hid::load_hidapi(GetParam().file, error), nullptr);
  const std::string prefix = std::string("cannot load ") + GetParam().file + ": ";
  EXPECT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
  EXPECT_NE(error.find(GetParam().reason_has, prefix.size()), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, HidapiUnloadable,
                         ::testing::Values(
                             // Not installed.
                             UnloadableCase{"libqlm-no-such-hidapi.so.0", "cannot open shared object file"},
                             // A library that is not hidapi: its first missing function is named.
                             UnloadableCase{"libm.so.6", "hid_init"}));

}  // namespace
}  // namespace qlm::test
