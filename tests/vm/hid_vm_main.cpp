// The VM's HID tests, or, with --second-program SERIAL NAME NODE, the second
// program that some of them start.
#include <gtest/gtest.h>

#include <cstring>

#include "second_program.h"

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--second-program") == 0)
    return qlm::vm::second_program_main(argv[2], argv[3], argv[4]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
