/*
 * Wraps each adapter call in two small functions: one passes the call on, the other builds a
 * record from the arguments as they stand at that moment. The shared template `observed` runs them
 * in order: record for the first observer, the call itself, then a fresh record with the status or
 * error for the second. Either observer may be empty, and then no record is built for it.
 */
#include "observing_adapter.h"

#include <algorithm>
#include <exception>
#include <type_traits>

namespace qlm {

namespace {

// The message of the error in flight; called inside a catch block.
std::string message_of_current_error() {
  // Rethrowing lets one helper sort the error by type. Outside a catch block `throw;` would end
  // the program through std::terminate.
  try {
    throw;
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

// The length comes from the caller or the adapter and need not fit the vector, so it is clamped: 5
// with three bytes gives three, and -1 gives none.
std::vector<uint8_t> first_bytes(const std::vector<uint8_t>& bytes, int16_t length) {
  const std::size_t n = length <= 0 ? 0 : std::min<std::size_t>(length, bytes.size());
  return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Sets the fields the four SMBus calls share; the caller adds the word or the bytes.
AdapterCall smbus_call(AdapterOperation operation, int16_t command, int16_t target) {
  AdapterCall call;
  call.operation = operation;
  call.command = command;
  call.target = target;
  return call;
}

}  // namespace

// `inner` must not be null. inner_ is bound to *owned_, which works because owned_ is declared,
// and so initialized, first.
ObservingAdapter::ObservingAdapter(std::unique_ptr<AdapterControl> inner, CallObserver after,
                                   CallObserver before)
    : owned_(std::move(inner)), inner_(*owned_), after_(std::move(after)), before_(std::move(before)) {}

// owned_ stays null here, so destroying the decorator leaves `inner` alone.
ObservingAdapter::ObservingAdapter(AdapterControl& inner, CallObserver after, CallObserver before)
    : inner_(inner), after_(std::move(after)), before_(std::move(before)) {}

// `describe` is run again after the call so that out and by-reference
// arguments show their new values.
template <typename Call, typename Describe>
auto ObservingAdapter::observed(Call&& call, Describe&& describe) -> decltype(call()) {
  // This stands outside the try block: an error raised by the first observer keeps the call from
  // being made and is not reported to the second.
  if (before_) before_(describe());
  try {
    // A void call has no result to store, so its record keeps the default status.
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      if (after_) after_(describe());
    } else {
      const auto status = call();
      if (after_) {
        AdapterCall record = describe();
        record.status = status;
        after_(record);
      }
      return status;
    }
  } catch (...) {
    if (after_) {
      AdapterCall record = describe();
      record.error = message_of_current_error();
      after_(record);
    }
    // Passes on the original exception object with its own type; the rethrow inside
    // message_of_current_error has been handled by then.
    throw;
  }
}

// Capturing by reference is sound throughout these methods, since `observed` runs both functions
// before it returns.
int16_t ObservingAdapter::SMBusWriteWord(int16_t command, int16_t word, int16_t target) {
  return observed([&] { return inner_.SMBusWriteWord(command, word, target); },
                  [&] {
                    AdapterCall call = smbus_call(AdapterOperation::kSMBusWriteWord, command, target);
                    call.word = word;
                    return call;
                  });
}

// `word` is captured by reference: if it is 0 on entry and the adapter stores 1234, the first
// observer sees 0 and the second 1234.
int16_t ObservingAdapter::SMBusReadWord(int16_t command, int16_t& word, int16_t target) {
  return observed([&] { return inner_.SMBusReadWord(command, word, target); },
                  [&] {
                    AdapterCall call = smbus_call(AdapterOperation::kSMBusReadWord, command, target);
                    call.word = word;
                    return call;
                  });
}

int16_t ObservingAdapter::SMBusWriteBlock(int16_t command, const std::vector<uint8_t>& bytes,
                                          int16_t length, int16_t target) {
  return observed([&] { return inner_.SMBusWriteBlock(command, bytes, length, target); },
                  [&] {
                    AdapterCall call = smbus_call(AdapterOperation::kSMBusWriteBlock, command, target);
                    call.length = length;
                    // Copies only the bytes that `length` covers, not the whole vector.
                    call.bytes = first_bytes(bytes, length);
                    return call;
                  });
}

int16_t ObservingAdapter::SMBusReadBlock(int16_t command, std::vector<uint8_t>& buffer,
                                         int16_t& length, int16_t target) {
  return observed([&] { return inner_.SMBusReadBlock(command, buffer, length, target); },
                  [&] {
                    AdapterCall call = smbus_call(AdapterOperation::kSMBusReadBlock, command, target);
                    call.length = length;
                    // Before the call this shows the buffer as handed in, cut to the incoming
                    // length; afterwards both the content and the length are those the adapter
                    // left.
                    call.bytes = first_bytes(buffer, length);
                    return call;
                  });
}

int16_t ObservingAdapter::OpenDeviceByName(const std::string& name) {
  return observed([&] { return inner_.OpenDeviceByName(name); },
                  [&] {
                    AdapterCall call;
                    call.operation = AdapterOperation::kOpenDeviceByName;
                    call.name = name;
                    return call;
                  });
}

void ObservingAdapter::CloseDevices() {
  observed([&] { inner_.CloseDevices(); },
           [] {
             AdapterCall call;
             call.operation = AdapterOperation::kCloseDevices;
             return call;
           });
}

// `count` and `names` are outputs, so the record made before the call holds whatever the caller
// had in them.
void ObservingAdapter::ListFreeDevices(int32_t mode, int32_t& count, std::string& names) {
  observed([&] { inner_.ListFreeDevices(mode, count, names); },
           [&] {
             AdapterCall call;
             call.operation = AdapterOperation::kListFreeDevices;
             call.mode = mode;
             call.count = count;
             call.names = names;
             return call;
           });
}

// `data` serves both directions: for a write it holds the value going out, for a read the value
// that came back, seen in the second record.
int16_t ObservingAdapter::MiscCommand(int32_t code, int16_t address, int16_t reg, int16_t& data) {
  return observed([&] { return inner_.MiscCommand(code, address, reg, data); },
                  [&] {
                    AdapterCall call;
                    call.operation = AdapterOperation::kMiscCommand;
                    call.code = code;
                    call.address = address;
                    call.reg = reg;
                    call.data = data;
                    return call;
                  });
}

int16_t ObservingAdapter::PostWriteStatus() {
  return observed([&] { return inner_.PostWriteStatus(); },
                  [] {
                    AdapterCall call;
                    call.operation = AdapterOperation::kPostWriteStatus;
                    return call;
                  });
}

}  // namespace qlm
