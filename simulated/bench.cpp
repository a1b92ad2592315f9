#include "bench.h"

namespace qlm {

namespace {

using Kind = AttachedDevice::Kind;

// Classification current of a powered device of each class, mA: the middle
// of the class's band (class_code_of).
constexpr double kClassMilliamps[5] = {2.0, 10.5, 18.5, 28.0, 40.0};

}  // namespace

AttachedDevice device_of_kind(Kind kind, int power_class) {
  AttachedDevice d;
  d.kind = kind;
  switch (kind) {
    case Kind::kNothing:
      d.detect_microamps = 2.5;  // the leakage of an open cable
      d.class_milliamps = 0.2;
      break;
    case Kind::kPoweredDevice:
      d.detect_microamps = 400.0;  // a 20 kOhm signature at the detection voltage
      d.class_milliamps = kClassMilliamps[power_class >= 0 && power_class <= 4 ? power_class : 0];
      d.load_milliamps = 100.0;
      break;
    case Kind::kLegacy:
      d.detect_microamps = 1650.0;  // the capacitive signature
      d.class_milliamps = 1.5;
      d.load_milliamps = 150.0;
      break;
    case Kind::kSignatureLow:
      d.detect_microamps = 670.0;  // about 12 kOhm
      d.class_milliamps = 0.2;
      break;
    case Kind::kSignatureHigh:
      d.detect_microamps = 180.0;  // about 45 kOhm
      d.class_milliamps = 0.2;
      break;
    case Kind::kShort:
      d.detect_microamps = 5000.0;  // as far as the detection current goes
      d.class_milliamps = 0.2;
      d.load_milliamps = 2000.0;  // a powered port runs into its current limit
      break;
  }
  return d;
}

std::array<AttachedDevice, 4> default_attached_devices() {
  return {{
      {Kind::kPoweredDevice, 410.0, 18.5, 100.0, 0, 0, 0, 6.0},   // port 1: class 2, powered
      {Kind::kNothing, 2.5, 0.2, 0.0},                           // port 2: open cable
      {Kind::kLegacy, 1650.0, 1.5, 150.0, 0, 0, 0, 10.0},        // port 3: capacitive signature, class 0
      {Kind::kPoweredDevice, 400.0, 28.0, 480.0, 300'000, 100'000, 310.0, 8.0},  // port 4: class 3, surging
  }};
}

}  // namespace qlm
