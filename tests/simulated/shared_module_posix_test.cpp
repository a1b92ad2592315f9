// The shared module's POSIX side: the folder it lives in is this user's
// alone; a program killed at any moment leaves the old state or the new one;
// a state that cannot be saved stays in the program's memory, said once.
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "shared_module_fixture.h"
#include "state_file.h"

namespace qlm::test {
namespace {

// XDG_RUNTIME_DIR set for one test, put back after it.
class RuntimeDirectory {
 public:
  explicit RuntimeDirectory(const std::filesystem::path& dir) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ~RuntimeDirectory() {
    if (had_)
      ::setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
  }

 private:
  bool had_ = false;
  std::string saved_;
};

// A folder that others could enter is not where the module lives: the
// program says why, the mode in octal, and gets a module of its own.
class OpenFolder : public SharedModule, public ::testing::WithParamInterface<std::filesystem::perms> {};

TEST_P(OpenFolder, IsRefusedAndTheProgramGoesOnAlone) {
  const std::filesystem::path runtime = dir_ / "runtime";
  std::filesystem::create_directories(runtime / "qlm6610");
  std::filesystem::permissions(runtime / "qlm6610", GetParam());
  const RuntimeDirectory in(runtime);
  std::string error;
  EXPECT_FALSE(simulated::state_directory(error).has_value());
  EXPECT_NE(error.find("not a private folder"), std::string::npos) << error;
  char mode[16];
  std::snprintf(mode, sizeof mode, "mode %04o", static_cast<unsigned>(GetParam()));
  EXPECT_NE(error.find(mode), std::string::npos) << error;

  std::vector<std::string> told;
  SimulatedModuleOptions options;
  options.notices = [&](const AdapterNotice& n) { told.push_back(n.text); };
  std::unique_ptr<AdapterControl> alone = make_simulated_module(options);
  ASSERT_EQ(alone->OpenDeviceByName(SimulatedModule::kAdapterName), 0);
  EXPECT_EQ(read(*alone, register_byte(kRegFunction, 0)), static_cast<int>(FunctionCode::kDiscovery1));
  write(*alone, register_byte(kRegPortControl, 1), field_mask(FieldId::port_disable));
  EXPECT_EQ(read(*alone, register_byte(kRegPortControl, 1)), field_mask(FieldId::port_disable));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("a module of its own"), std::string::npos) << told[0];
}

using std::filesystem::perms;
INSTANTIATE_TEST_SUITE_P(Modes, OpenFolder,
                         ::testing::Values(perms::all, perms::owner_all | perms::group_read | perms::group_exec,
                                           perms::owner_all | perms::others_exec));

// Another user's folder, even one closed to all others, is refused: as root
// one made and given away; as a normal user /root, where it is closed.
TEST_F(SharedModule, AnotherUsersFolderIsRefused) {
  std::filesystem::path folder;
  uid_t owner = 0;
  if (::geteuid() == 0) {
    folder = dir_ / "theirs";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    owner = 65534;
    ASSERT_EQ(::chown(folder.c_str(), owner, owner), 0);
  } else {
    struct stat st {};
    if (::stat("/root", &st) != 0 || st.st_uid == ::geteuid() || (st.st_mode & 077) != 0)
      GTEST_SKIP() << "no folder of another user closed to all others";
    folder = "/root";
    owner = st.st_uid;
  }
  std::string error;
  EXPECT_FALSE(simulated::private_directory(folder, error));
  EXPECT_NE(error.find("owner " + std::to_string(owner) + ", mode 0700"), std::string::npos) << error;
}

TEST_F(SharedModule, ALinkIsRefused) {
  std::filesystem::create_directory(dir_ / "real");
  std::filesystem::permissions(dir_ / "real", std::filesystem::perms::owner_all);
  std::filesystem::create_directory_symlink(dir_ / "real", dir_ / "link");
  std::string error;
  EXPECT_FALSE(simulated::private_directory(dir_ / "link", error));
  EXPECT_NE(error.find("a link"), std::string::npos) << error;
}

TEST_F(SharedModule, TheLoginFolderIsMadePrivateWhenMissing) {
  const std::filesystem::path runtime = dir_ / "not-yet";
  std::optional<std::filesystem::path> dir;
  std::string error;
  {
    const RuntimeDirectory in(runtime);
    dir = simulated::state_directory(error);
  }
  ASSERT_TRUE(dir.has_value()) << error;
  EXPECT_EQ(*dir, runtime / "qlm6610");
  EXPECT_EQ(std::filesystem::status(*dir).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
}

// The file last read or written is known without a read until another
// replaces it, or a hand edits it in place (its size or time changes).
TEST_F(SharedModule, TheFileLastSeenIsKnownUntilAnotherTakesItsPlace) {
  std::string error;
  const auto mine = simulated::StateFile::open(state_path(), error);
  const auto theirs = simulated::StateFile::open(state_path(), error);
  ASSERT_TRUE(mine && theirs) << error;
  EXPECT_FALSE(mine->unchanged()) << "nothing seen yet";
  ASSERT_TRUE(mine->replace("one\n", error)) << error;
  EXPECT_TRUE(mine->unchanged());
  ASSERT_TRUE(theirs->replace("two\n", error)) << error;
  EXPECT_FALSE(mine->unchanged());
  EXPECT_EQ(mine->read(100).text, "two\n");
  EXPECT_TRUE(mine->unchanged());
  put_state("three\n");  // in place
  EXPECT_FALSE(mine->unchanged());
  std::filesystem::remove(state_path());
  EXPECT_FALSE(mine->unchanged());
}

// A program killed at any moment of its writes leaves the state file old or
// new, never damaged: the next program finds the last value or the one
// before, and nothing to say. The child counts its writes in shared memory;
// the parent kills it a random number of writes in, mid-write as often as not.
TEST_F(SharedModule, AProgramKilledAtAnyMomentLeavesAWholeState) {
  auto* writes = static_cast<std::atomic<int>*>(
      ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(writes, MAP_FAILED);
  const int control = register_byte(kRegPortControl, 1);
  const int disable = field_mask(FieldId::port_disable);
  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 40; ++round) {
    writes->store(0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto m = program();
      for (int i = 1;; ++i) {
        // Texts of two lengths, so that a rewrite in place would leave a tail.
        write(*m, register_byte(kRegFunction, 2), i % 2 ? 3 : 11);
        write(*m, control, i % 2 ? disable : 0);
        writes->store(i);
      }
    }
    const int at = std::uniform_int_distribution<int>(1, 60)(random);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (writes->load() < at && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_GE(writes->load(), at) << "the child made no writes";
    // Either function is a write's; the power-on one (or none) would be a lost state.
    auto next = program();
    const int function = read(*next, register_byte(kRegFunction, 2));
    ASSERT_TRUE(function == 3 || function == 11) << "round " << round << ": function " << function;
    const int value = read(*next, control);
    EXPECT_TRUE(value == 0 || value == disable) << value;
    ASSERT_TRUE(notices_.empty()) << "round " << round << ": " << notices_[0];
  }
  ::munmap(writes, sizeof(std::atomic<int>));
}

// The same, at every part of the write itself, which a kill at a random
// moment seldom meets: the kernel ends the program (SIGXFSZ, its default
// action) once its write of a longer state reaches the file-size limit, set
// anywhere from the first byte to the state's last. The file it found must be
// there unchanged, and the next program reads it without a word.
TEST_F(SharedModule, AProgramKilledAtAnyByteOfItsWriteLeavesTheStateBefore) {
  const int function = register_byte(kRegFunction, 2);
  const int control = register_byte(kRegPortControl, 1);
  program();  // powers the module and saves it
  {
    auto m = program();
    write(*m, function, 3);
  }
  const std::string before = state();
  ASSERT_GT(before.size(), 100u);
  const std::size_t step = before.size() / 50;
  for (std::size_t limit = 1; limit <= before.size(); limit += step) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::signal(SIGXFSZ, SIG_DFL);
      const rlimit at{limit, limit};
      ::setrlimit(RLIMIT_FSIZE, &at);
      auto m = program();
      write(*m, function, 11);  // one digit more: the state is longer than the limit
      write(*m, control, field_mask(FieldId::port_disable));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
        << "limit " << limit << ": the write was not cut (status " << status << ")";
    ASSERT_EQ(state(), before) << "limit " << limit;
    auto next = program();
    EXPECT_EQ(read(*next, function), 3) << "limit " << limit;
    EXPECT_EQ(read(*next, control), 0) << "limit " << limit;
    ASSERT_TRUE(notices_.empty()) << "limit " << limit << ": " << notices_[0];
  }
}

// A state that cannot be saved (here the file-size limit, as a full disk
// would) leaves the program working on its module in memory: its writes read
// back as written, every transfer does not reset the chip, and it says why
// once. Run in a child, whose limit the test's own files do not share.
TEST_F(SharedModule, AStateThatCannotBeSavedIsKeptInMemoryAndSaidOnce) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit tiny{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &tiny);
    auto m = program();
    const int control = register_byte(kRegPortControl, 1);
    write(*m, control, field_mask(FieldId::port_disable));
    bool held = read(*m, control) == field_mask(FieldId::port_disable);
    write(*m, register_byte(kRegFunction, 0), 3);
    held = held && read(*m, register_byte(kRegFunction, 0)) == 3 &&
           read(*m, control) == field_mask(FieldId::port_disable);
    const bool told_once = notices_.size() == 1 &&
                           notices_[0].find("cannot be saved") != std::string::npos &&
                           notices_[0].find("File too large") != std::string::npos &&
                           notices_[0].find("in memory") != std::string::npos;
    if (!told_once)
      for (const std::string& n : notices_) std::fprintf(stderr, "notice: %s\n", n.c_str());
    ::_exit(held && told_once && !::testing::Test::HasFailure() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_FALSE(std::filesystem::exists(state_path())) << "nothing was saved";
}

}  // namespace
}  // namespace qlm::test
