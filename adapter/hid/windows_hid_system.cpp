// The HID devices of a Windows system through its own HID API: the devices
// of the HID class listed with SetupDi and told apart by vendor and product
// id, feature reports through HidD_GetFeature and HidD_SetFeature, input and
// output reports through overlapped ReadFile and WriteFile, each with a
// timeout. The reports mean what hidapi's do, so that the bridges' protocols
// see the same bytes as on Linux:
// - byte 0 of a report written or a feature report is its id (0 for a device
//   without numbered reports); Windows wants every report at the length its
//   descriptor gives, so shorter ones are padded with zeros;
// - an input report read from a device without numbered reports comes
//   without Windows' leading 0 byte, as hidraw gives it.
#include <windows.h>

#include <setupapi.h>
extern "C" {
// hidsdi.h (and hidpi.h, which it brings) declares C functions without saying so.
#include <hidsdi.h>
}

#include <algorithm>
#include <vector>

#include "hid_port.h"
#include "windows_error_text.h"

namespace qlm::hid {

namespace {

// How long a report may take to go out: a bridge takes an output report
// within a few milliseconds, so a second means it has gone.
constexpr DWORD kWriteTimeoutMs = 1000;

std::string narrow(const wchar_t* text) {
  std::string out;
  for (; *text; ++text)
    // Serial numbers are ASCII; anything else is shown as '?'.
    out += *text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?';
  return out;
}

class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_;
};

struct ReportLengths {
  std::size_t input = 0, output = 0, feature = 0;  // bytes, the report id included
};

bool report_lengths(HANDLE device, ReportLengths& lengths) {
  PHIDP_PREPARSED_DATA data = nullptr;
  if (!HidD_GetPreparsedData(device, &data)) return false;
  HIDP_CAPS caps;
  const bool ok = HidP_GetCaps(data, &caps) == HIDP_STATUS_SUCCESS;
  HidD_FreePreparsedData(data);
  if (ok)
    lengths = {caps.InputReportByteLength, caps.OutputReportByteLength, caps.FeatureReportByteLength};
  return ok;
}

class WindowsHidPort final : public HidPort {
 public:
  WindowsHidPort(HANDLE device, ReportLengths lengths)
      : device_(device), lengths_(lengths), read_buffer_(lengths.input) {
    read_.hEvent = read_event_.get();
  }

  ~WindowsHidPort() override {
    // The pending read writes into read_buffer_ until it is finished.
    if (read_pending_) {
      CancelIo(device_.get());
      DWORD n = 0;
      GetOverlappedResult(device_.get(), &read_, &n, TRUE);
    }
  }

  int write(std::span<const uint8_t> report) override {
    if (report.empty()) return fail("an empty report");
    std::vector<uint8_t> padded = at_length(report, lengths_.output);
    OVERLAPPED op{};
    Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    op.hEvent = done.get();
    DWORD n = 0;
    if (!WriteFile(device_.get(), padded.data(), static_cast<DWORD>(padded.size()), nullptr, &op)) {
      if (GetLastError() != ERROR_IO_PENDING) return fail_system();
      if (WaitForSingleObject(done.get(), kWriteTimeoutMs) != WAIT_OBJECT_0) {
        CancelIo(device_.get());
        GetOverlappedResult(device_.get(), &op, &n, TRUE);
        return fail("the report was not taken within " + std::to_string(kWriteTimeoutMs) + " ms");
      }
    }
    if (!GetOverlappedResult(device_.get(), &op, &n, TRUE)) return fail_system();
    return static_cast<int>(std::min<std::size_t>(report.size(), n));
  }

  int read(std::span<uint8_t> into, int timeout_ms) override {
    if (!read_pending_) {
      ResetEvent(read_event_.get());
      read_ = OVERLAPPED{};
      read_.hEvent = read_event_.get();
      if (!ReadFile(device_.get(), read_buffer_.data(), static_cast<DWORD>(read_buffer_.size()),
                    nullptr, &read_) &&
          GetLastError() != ERROR_IO_PENDING)
        return fail_system();
      read_pending_ = true;
    }
    // A read that times out stays pending: the report it brings later is the
    // next call's, as a queue of reports would give it.
    if (WaitForSingleObject(read_event_.get(), static_cast<DWORD>(std::max(timeout_ms, 0))) !=
        WAIT_OBJECT_0)
      return 0;
    DWORD n = 0;
    read_pending_ = false;
    if (!GetOverlappedResult(device_.get(), &read_, &n, FALSE)) return fail_system();
    const uint8_t* start = read_buffer_.data();
    if (n > 0 && start[0] == 0) {
      ++start;  // no numbered reports: Windows' report id 0 is not part of the report
      --n;
    }
    const std::size_t copied = std::min<std::size_t>(n, into.size());
    std::copy_n(start, copied, into.begin());
    return static_cast<int>(copied);
  }

  int get_feature(std::span<uint8_t> into) override {
    if (into.empty()) return fail("no report id");
    std::vector<uint8_t> buffer(std::max(into.size(), lengths_.feature), 0);
    buffer[0] = into[0];
    if (!HidD_GetFeature(device_.get(), buffer.data(), static_cast<ULONG>(buffer.size())))
      return fail_system();
    // Windows gives the report at the longest feature report's length, padded:
    // the length of the one asked for is what the caller asked for.
    std::copy_n(buffer.begin(), into.size(), into.begin());
    return static_cast<int>(into.size());
  }

  int send_feature(std::span<const uint8_t> report) override {
    if (report.empty()) return fail("an empty report");
    std::vector<uint8_t> padded = at_length(report, lengths_.feature);
    if (!HidD_SetFeature(device_.get(), padded.data(), static_cast<ULONG>(padded.size())))
      return fail_system();
    return static_cast<int>(report.size());
  }

  std::string error() override { return error_.empty() ? "unknown HID error" : error_; }

 private:
  static std::vector<uint8_t> at_length(std::span<const uint8_t> report, std::size_t length) {
    std::vector<uint8_t> padded(report.begin(), report.end());
    if (padded.size() < length) padded.resize(length, 0);
    return padded;
  }
  int fail(std::string why) {
    error_ = std::move(why);
    return -1;
  }
  int fail_system() { return fail(windows_error_text(GetLastError())); }

  Handle device_;
  ReportLengths lengths_;
  Handle read_event_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED read_{};
  std::vector<uint8_t> read_buffer_;
  bool read_pending_ = false;
  std::string error_;
};

// Every present device of the HID class, by its interface path.
std::vector<std::string> hid_interface_paths() {
  std::vector<std::string> paths;
  GUID hid_class;
  HidD_GetHidGuid(&hid_class);
  const HDEVINFO set = SetupDiGetClassDevsA(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  if (set == INVALID_HANDLE_VALUE) return paths;
  SP_DEVICE_INTERFACE_DATA entry{};
  entry.cbSize = sizeof entry;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, i, &entry); ++i) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailA(set, &entry, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
    std::vector<char> storage(size);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(set, &entry, detail, size, nullptr, nullptr))
      paths.emplace_back(detail->DevicePath);
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

class WindowsHidSystem final : public HidSystem {
 public:
  std::vector<HidDeviceInfo> devices(uint16_t vendor, uint16_t product) override {
    std::vector<HidDeviceInfo> found;
    for (const std::string& path : hid_interface_paths()) {
      // No access asked: enough for the attributes and strings, and allowed
      // on devices another program has open.
      Handle device(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
      if (!device.valid()) continue;
      HIDD_ATTRIBUTES attributes{};
      attributes.Size = sizeof attributes;
      if (!HidD_GetAttributes(device.get(), &attributes)) continue;
      if (attributes.VendorID != vendor || attributes.ProductID != product) continue;
      // 126 characters and the terminator: the most a USB string descriptor holds.
      wchar_t serial[127] = {};
      if (!HidD_GetSerialNumberString(device.get(), serial, sizeof serial - sizeof serial[0]))
        serial[0] = 0;
      found.push_back({attributes.VendorID, attributes.ProductID, path, narrow(serial)});
    }
    return found;
  }

  std::unique_ptr<HidPort> open(const std::string& path, std::string& error) override {
    HANDLE device = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OVERLAPPED, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      error = windows_error_text(GetLastError());
      return nullptr;
    }
    ReportLengths lengths;
    if (!report_lengths(device, lengths)) {
      error = "cannot read its report descriptor: " + windows_error_text(GetLastError());
      CloseHandle(device);
      return nullptr;
    }
    // Reports waiting from before are another program's answers.
    HidD_FlushQueue(device);
    return std::make_unique<WindowsHidPort>(device, lengths);
  }
};

}  // namespace

std::unique_ptr<HidSystem> make_hid_system() { return std::make_unique<WindowsHidSystem>(); }

}  // namespace qlm::hid
