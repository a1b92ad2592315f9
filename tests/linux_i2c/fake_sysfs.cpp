#include "fake_sysfs.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace qlm::test {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text << '\n';
}

void relative_link(const fs::path& target, const fs::path& link) {
  fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

}  // namespace

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "qlm-sysfs-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  ::chmod(root_.c_str(), 0755);  // the permission test opens nodes as another user
  for (const char* dir : {"sys/devices", "sys/class/i2c-dev", "sys/bus/usb", "sys/bus/hid",
                          "sys/bus/pci", "dev"})
    fs::create_directories(root_ / dir);
}

FakeSysfs::~FakeSysfs() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void FakeSysfs::add_device(const std::string& path, const std::string& subsystem, bool id_vendor) {
  const fs::path dir = root_ / "sys/devices" / path;
  fs::create_directories(dir);
  fs::create_directories(root_ / "sys/bus" / subsystem);
  relative_link(root_ / "sys/bus" / subsystem, dir / "subsystem");
  if (id_vendor) write_file(dir / "idVendor", "10c4");
}

void FakeSysfs::add_bus(int bus, const std::string& parent, const std::string& name) {
  const std::string entry = "i2c-" + std::to_string(bus);
  const fs::path adapter = root_ / "sys/devices" / parent / entry;
  const fs::path class_dir = adapter / "i2c-dev" / entry;
  fs::create_directories(class_dir);
  write_file(adapter / "name", name);
  write_file(class_dir / "name", name);
  fs::create_directory_symlink("../../../" + entry, class_dir / "device");  // as the kernel writes it
  relative_link(class_dir, root_ / "sys/class/i2c-dev" / entry);
  write_file(node(bus), "");
  ::chmod(node(bus).c_str(), 0600);
}

void FakeSysfs::remove_bus(int bus) {
  const fs::path link = root_ / "sys/class/i2c-dev" / ("i2c-" + std::to_string(bus));
  const fs::path adapter = fs::canonical(link / "device");
  fs::remove(link);
  fs::remove_all(adapter);
}

}  // namespace qlm::test
