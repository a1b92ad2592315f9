/*
 * Builds a throwaway directory tree that stands in for sysfs and /dev, so adapter code can be
 * pointed at it and devices can come and go during a test. Bridges are composed from plain device
 * folders, and a bus is then hung below the parent path that building a bridge returns. Removal
 * works backwards from the class links: they are resolved to find the adapters, so the links have
 * to be intact until then. Node files under dev outlive both kinds of removal and go with the
 * whole tree.
 */
#include "fake_sysfs.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace qlm::test {

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text << '\n';
}

// The target is computed from the folder holding the link, so that folder must exist first: from
// sys/devices/usb1/1-2, sys/bus/usb becomes ../../../bus/usb. An existing link makes this throw,
// so a device path can be added again only after its removal.
void relative_link(const fs::path& target, const fs::path& link) {
  fs::create_directory_symlink(fs::relative(target, link.parent_path()), link);
}

}  // namespace

FakeSysfs::FakeSysfs() {
  std::string pattern = (fs::temp_directory_path() / "qlm-sysfs-XXXXXX").string();
  // mkdtemp replaces the X's in place, so afterwards the string holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  ::chmod(root_.c_str(), 0755);  // the permission test opens nodes as another user
  for (const char* dir : {"sys/devices", "sys/class/i2c-dev", "sys/bus/usb", "sys/bus/hid",
                          "sys/bus/pci", "dev"})
    fs::create_directories(root_ / dir);
}

FakeSysfs::~FakeSysfs() {
  // The error_code overload keeps a failed cleanup from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void FakeSysfs::add_device(const std::string& path, const std::string& subsystem, bool id_vendor,
                           const std::string& driver) {
  const fs::path dir = root_ / "sys/devices" / path;
  fs::create_directories(dir);
  fs::create_directories(root_ / "sys/bus" / subsystem);
  relative_link(root_ / "sys/bus" / subsystem, dir / "subsystem");
  if (id_vendor) write_file(dir / "idVendor", "10c4");
  if (!driver.empty()) {
    const fs::path driver_dir = root_ / "sys/bus" / subsystem / "drivers" / driver;
    fs::create_directories(driver_dir);
    relative_link(driver_dir, dir / "driver");
  }
}

void FakeSysfs::add_usb_device(const std::string& path, const std::string& serial) {
  add_device(path, "usb", true);
  if (!serial.empty()) write_file(root_ / "sys/devices" / path / "serial", serial);
}

std::string FakeSysfs::add_bridge(const std::string& usb_path, const std::string& driver,
                                  const std::string& hid_driver, const std::string& serial, int hid) {
  add_usb_device(usb_path, serial);
  // For usb1/1-2 the interface becomes usb1/1-2/1-2:1.0.
  const std::string port = fs::path(usb_path).filename().string();
  const std::string interface = usb_path + "/" + port + ":1.0";
  add_device(interface, "usb", false, driver);
  if (hid_driver.empty()) return interface;
  char hid_name[32];
  std::snprintf(hid_name, sizeof hid_name, "0003:10C4:EA90.%04X", hid);
  const std::string hid_device = interface + "/" + hid_name;
  add_device(hid_device, "hid", false, hid_driver);
  return hid_device;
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

void FakeSysfs::remove_device(const std::string& path) {
  const fs::path dir = fs::canonical(root_ / "sys/devices" / path);
  std::error_code ec;
  std::vector<fs::path> below;
  for (const auto& entry : fs::directory_iterator(root_ / "sys/class/i2c-dev")) {
    const fs::path adapter = fs::canonical(entry.path() / "device", ec);
    // The trailing slash keeps 1-2 from matching a sibling such as 1-20.
    if (!ec && adapter.string().rfind(dir.string() + "/", 0) == 0) below.push_back(entry.path());
  }
  // Deleted only after the scan, so the directory is not changed while being iterated.
  for (const fs::path& entry : below) fs::remove(entry);
  fs::remove_all(dir);
}

void FakeSysfs::remove_bus(int bus) {
  const fs::path link = root_ / "sys/class/i2c-dev" / ("i2c-" + std::to_string(bus));
  // Resolved before the link is removed, since the path runs through it.
  const fs::path adapter = fs::canonical(link / "device");
  fs::remove(link);
  fs::remove_all(adapter);
}

}  // namespace qlm::test
