// Where an output may go on Windows: files, pipes, the console and NUL, and
// never a device such as a serial line.
#include <windows.h>

#include <io.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "output_target.h"
#include "windows_fixture.h"

namespace qlm {
namespace {

TEST(WindowsOutputTarget, RefusesDevicesByTheirNamesInAnyFolderWithAnyExtension) {
  TempFolder dir;
  for (const std::string& path : std::vector<std::string>{"COM1", "com3.txt", "LPT1", "aux", "PRN.log",
                                                         "\\\\.\\COM1", "\\\\.\\PhysicalDrive0",
                                                         dir.path("COM2")}) {
    SCOPED_TRACE(path);
    std::string error;
    const OutputTarget target = open_output_target(path, error);
    EXPECT_EQ(target.fd, -1);
    EXPECT_EQ(error, "it is a device, not a file, pipe or terminal");
  }
}

TEST(WindowsOutputTarget, NulIsTheSinkUnderEverySpelling) {
  // A sink is still opened, so each spelling must yield a real descriptor, which has to be closed,
  // unlike the refused devices above.
  for (const std::string path : {"NUL", "nul", "NUL.txt", "\\\\.\\NUL"}) {
    SCOPED_TRACE(path);
    std::string error;
    const OutputTarget target = open_output_target(path, error);
    ASSERT_GE(target.fd, 0) << error;
    EXPECT_EQ(target.kind, OutputKind::kSink);
    _close(target.fd);
  }
}

TEST(WindowsOutputTarget, CreatesAFileAndEmptiesOneThatExists) {
  TempFolder dir;
  const std::string path = dir.path("trace.log");
  std::string error;
  OutputTarget target = open_output_target(path, error);
  ASSERT_GE(target.fd, 0) << error;
  EXPECT_EQ(target.kind, OutputKind::kRegularFile);
  // Closed before the stream below rewrites the file; that stream is a temporary and has closed in
  // turn before the second open.
  _close(target.fd);
  { std::ofstream(path) << "old contents\n"; }
  target = open_output_target(path, error);
  ASSERT_GE(target.fd, 0) << error;
  _close(target.fd);
  // Nothing was written through the second descriptor, so the 13 old bytes can only have been
  // removed by the open itself.
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(WindowsOutputTarget, RefusesAFolder) {
  TempFolder dir;
  std::string error;
  // Joining an empty name gives the folder's own path with a trailing separator.
  EXPECT_EQ(open_output_target(dir.path(""), error).fd, -1);
  EXPECT_EQ(error, "Is a directory");
}

TEST(WindowsOutputTarget, ANamedPipeNeedsAReader) {
  // The process id keeps test runs going on at the same time from sharing a pipe name.
  const std::string name = "\\\\.\\pipe\\qlm6610-test-" + std::to_string(GetCurrentProcessId());
  std::string error;
  EXPECT_EQ(open_output_target(name, error).fd, -1);
  EXPECT_EQ(error, "no program is reading from this pipe");

  // Inbound access makes this end the reader. A client can open the pipe as soon as the instance
  // exists, so no ConnectNamedPipe call is needed first.
  const HANDLE server = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE, 1,
                                         4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const OutputTarget target = open_output_target(name, error);
  ASSERT_GE(target.fd, 0) << error;
  EXPECT_EQ(target.kind, OutputKind::kPipe);
  _close(target.fd);
  CloseHandle(server);
}

}  // namespace
}  // namespace qlm
