// Any bytes as a hive file: what is read, written and read again gives the same keys and
// values. Then the same bytes, cut into a key path, a value name and data, must survive
// writing and reading exactly, whatever they hold.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "HiveText.h"

namespace {

using host::registry::HiveData;

bool sameHive(const HiveData& a, const HiveData& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (a[k].path != b[k].path || a[k].values.size() != b[k].values.size()) return false;
    for (std::size_t v = 0; v < a[k].values.size(); ++v)
      if (a[k].values[v].name != b[k].values[v].name || a[k].values[v].data != b[k].values[v].data) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const HiveData read = host::registry::parseHive(bytes);
  const std::string written = host::registry::formatHive(read);
  const HiveData again = host::registry::parseHive(written);
  if (!sameHive(read, again)) __builtin_trap();
  if (host::registry::formatHive(again) != written) __builtin_trap();

  if (size >= 2) {
    const std::size_t pathLength = data[0] % (size - 1);
    const std::size_t nameLength = data[1] % (size - 1 - pathLength);
    const std::string_view rest = bytes.substr(2);
    const HiveData one{{std::string(rest.substr(0, pathLength)),
                        {{std::string(rest.substr(pathLength, nameLength)), std::string(rest.substr(pathLength + nameLength))}}}};
    if (!sameHive(one, host::registry::parseHive(host::registry::formatHive(one)))) __builtin_trap();
  }
  return 0;
}
