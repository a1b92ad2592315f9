// Compiled into every test program (tests/CMakeLists.txt): the process gets a
// login folder of its own, so the simulated module that the factory gives the
// programs (kept in $XDG_RUNTIME_DIR) is a fresh one for each test process,
// shared with no test that runs meanwhile and never the user's. Children the
// tests start inherit it. Removed at exit by the process that made it.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct PrivateRuntimeDir {
  PrivateRuntimeDir() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "qlm-test-runtime-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      // Better no test than a test on the user's own module.
      std::perror("qlm tests: cannot make a private XDG_RUNTIME_DIR");
      std::_Exit(1);
    }
    folder = pattern;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  ~PrivateRuntimeDir() {
    // A forked child that exits must not take its parent's folder with it.
    if (folder.empty() || ::getpid() != owner) return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::string folder;
  pid_t owner = ::getpid();
};

const PrivateRuntimeDir private_runtime_dir;

}  // namespace
