#pragma once
// The text of a hive file: one "[key path]" line per key, then its "name=data" lines.
// Parsing takes any bytes (hand-edited files included) and never fails; what it cannot
// read as a key or value line it skips. Formatting escapes whatever a line cannot hold,
// so formatting and parsing again gives the same keys and values.
#include <string>
#include <string_view>
#include <vector>

#include "host/registry.h"

namespace host::registry {

struct Key {
  std::string path;
  std::vector<Value> values;
};
using HiveData = std::vector<Key>;

// Case-insensitive look-ups; a later duplicate of a key or value is never stored.
HiveData::iterator findKey(HiveData& data, std::string_view path);
std::vector<Value>::iterator findValue(std::vector<Value>& values, std::string_view name);

HiveData parseHive(std::string_view text);
std::string formatHive(const HiveData& data);

}  // namespace host::registry
