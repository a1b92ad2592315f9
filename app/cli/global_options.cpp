/*
 * Checks the backend options first and returns the first error found; the address is parsed only
 * when one was given, so an empty text keeps the default kFirstAddress.
 */
#include "global_options.h"

#include "chip_address.h"

namespace qlm::tool {

std::string check_global_options(GlobalOptions& options) {
  if (std::string error = check_backend_options(options); !error.empty()) return error;
  if (options.address_text.empty()) return "";
  const std::optional<int> address = parse_chip_address(options.address_text);
  if (!address)
    return "--address takes a 7-bit address from " + std::to_string(kFirstAddress) + " to " +
           std::to_string(kLastAddress) + ", not '" + options.address_text + "'";
  options.address = *address;
  return "";
}

}  // namespace qlm::tool
