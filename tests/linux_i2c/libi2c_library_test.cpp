// libi2c loaded at run time: the system's library resolves every SMBus call
// the backend makes, and a missing or foreign library is a one-line reason.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cerrno>
#include <utility>

#include "libi2c_library.h"

namespace qlm::test {
namespace {

TEST(Libi2cLibrary, TheSystemsLibraryLoadsOnceWithEveryCall) {
  std::string error;
  const Libi2cLibrary* smbus = system_libi2c(error);
  ASSERT_NE(smbus, nullptr) << error;
  EXPECT_EQ(error, "");
  for (const void* f : {(void*)smbus->read_byte_data, (void*)smbus->write_byte_data,
                        (void*)smbus->read_word_data, (void*)smbus->write_word_data,
                        (void*)smbus->read_block_data, (void*)smbus->write_block_data})
    EXPECT_NE(f, nullptr);
  EXPECT_EQ(system_libi2c(error), smbus);
  // A descriptor that is none: the call reaches the kernel and fails, -errno.
  EXPECT_EQ(smbus->read_byte_data(-1, 0), -EBADF);
}

// Each call is the library's function of that name, not another with the
// same signature (read and write of a word, say).
TEST(Libi2cLibrary, EachCallIsBoundToItsOwnName) {
  std::string error;
  const Libi2cLibrary* smbus = system_libi2c(error);
  ASSERT_NE(smbus, nullptr) << error;
  void* library = ::dlopen("libi2c.so.0", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "loaded by system_libi2c";
  const std::pair<const char*, void*> calls[] = {
      {"i2c_smbus_read_byte_data", (void*)smbus->read_byte_data},
      {"i2c_smbus_write_byte_data", (void*)smbus->write_byte_data},
      {"i2c_smbus_read_word_data", (void*)smbus->read_word_data},
      {"i2c_smbus_write_word_data", (void*)smbus->write_word_data},
      {"i2c_smbus_read_block_data", (void*)smbus->read_block_data},
      {"i2c_smbus_write_block_data", (void*)smbus->write_block_data},
  };
  for (const auto& [name, bound] : calls) EXPECT_EQ(bound, ::dlsym(library, name)) << name;
  ::dlclose(library);
}

struct UnloadableCase {
  const char* file;
  const char* reason_has;  // part of the loader's reason after the prefix
  friend void PrintTo(const UnloadableCase& c, std::ostream* os) { *os << c.file; }
};

class Libi2cUnloadable : public ::testing::TestWithParam<UnloadableCase> {};

TEST_P(Libi2cUnloadable, SaysWhichLibraryAndWhy) {
  std::string error;
  EXPECT_EQ(load_libi2c(GetParam().file, error), nullptr);
  const std::string prefix = std::string("cannot load ") + GetParam().file + ": ";
  EXPECT_EQ(error.compare(0, prefix.size(), prefix), 0) << error;
  EXPECT_NE(error.find(GetParam().reason_has, prefix.size()), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, Libi2cUnloadable,
                         ::testing::Values(
                             // Not installed.
                             UnloadableCase{"libqlm-no-such-i2c.so.0", "cannot open shared object file"},
                             // A library that is not libi2c: its first missing call is named.
                             UnloadableCase{"libm.so.6", "i2c_smbus_read_byte_data"}));

}  // namespace
}  // namespace qlm::test
