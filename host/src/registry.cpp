/*
 * Keeps two registry hives as text files in the prefix's registry folder. Each call loads the
 * whole hive and changes it in memory; calls that write save it back with writeFileAtomic, and
 * nothing is kept between calls. Reads of the local machine's serial-port key fall back to a list
 * built from the dosdevices comN links when the hive has no such key.
 */
#include "host/registry.h"

#include <algorithm>
#include <map>
#include <system_error>

#include "host/files.h"
#include "host/prefix.h"
#include "HiveText.h"
#include "NoCase.h"

namespace host::registry {
namespace fs = std::filesystem;
namespace {

fs::path hiveFile(Hive hive) {
  return prefixDir() / "registry" /
         (hive == Hive::CurrentUser ? "HKEY_CURRENT_USER.ini" : "HKEY_LOCAL_MACHINE.ini");
}

HiveData load(Hive hive) {
  try {
    return parseHive(readFile(hiveFile(hive)));
  } catch (const FileError&) {
    return {};  // a missing or unreadable hive holds no keys
  }
}

void save(Hive hive, const HiveData& data) {
  std::error_code ec;
  // Made first because a newly created prefix has no registry folder yet.
  fs::create_directories(hiveFile(hive).parent_path(), ec);
  writeFileAtomic(hiveFile(hive), formatHive(data));
}

// The serial-port list made from dosdevices/comN links, in ascending N.
std::optional<std::vector<Value>> serialPortsFromLinks() {
  std::map<long, Value> ports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(prefixDir() / "dosdevices", ec)) {
    std::string name = entry.path().filename().string();
    // A length of 4 to 9 leaves one to six digits, so stol cannot overflow; the prefix test
    // ignores case, so "COM3" counts as well.
    if (name.size() < 4 || name.size() > 9 || !startsWithNoCase(name, "com") || !entry.is_symlink(ec)) continue;
    std::string digits = name.substr(3);
    // A leading zero is rejected, so com01 can never stand for the same port as com1.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits[0] == '0')
      continue;
    long n = std::stol(digits);
    // Each value's name is the link's target and its data is "COM" plus the digits; the map keeps
    // com2 before com10.
    ports[n] = Value{fs::read_symlink(entry.path(), ec).string(), "COM" + digits};
  }
  if (ports.empty()) return std::nullopt;
  std::vector<Value> values;
  for (auto& [n, value] : ports) values.push_back(std::move(value));
  return values;
}

}  // namespace

std::optional<std::string> read(Hive hive, std::string_view key, std::string_view name) {
  auto list = values(hive, key);
  // nullopt both when the key is absent and when the value is.
  if (!list) return std::nullopt;
  auto it = findValue(*list, name);
  return it == list->end() ? std::nullopt : std::optional<std::string>(std::move(it->data));
}

std::optional<std::vector<Value>> values(Hive hive, std::string_view key) {
  HiveData data = load(hive);
  // A stored key wins over the list made from the links.
  if (auto k = findKey(data, key); k != data.end()) return std::move(k->values);
  if (hive == Hive::LocalMachine && sameNoCase(key, kSerialCommKey)) return serialPortsFromLinks();
  return std::nullopt;
}

void write(Hive hive, std::string_view key, std::string_view name, std::string_view data) {
  HiveData hiveData = load(hive);
  auto found = findKey(hiveData, key);
  // A key not yet present is appended to the hive. An existing value has its data replaced;
  // otherwise the value is appended.
  Key& k = found != hiveData.end() ? *found : hiveData.emplace_back(Key{std::string(key), {}});
  auto it = findValue(k.values, name);
  if (it != k.values.end())
    it->data = data;
  else
    k.values.push_back(Value{std::string(name), std::string(data)});
  save(hive, hiveData);
}

bool remove(Hive hive, std::string_view key, std::string_view name) {
  HiveData data = load(hive);
  auto k = findKey(data, key);
  // When nothing is found the answer is false and the file is not rewritten.
  if (k == data.end()) return false;
  auto it = findValue(k->values, name);
  if (it == k->values.end()) return false;
  k->values.erase(it);
  save(hive, data);
  return true;
}

bool removeKey(Hive hive, std::string_view key) {
  HiveData data = load(hive);
  auto it = findKey(data, key);
  if (it == data.end()) return false;
  data.erase(it);
  save(hive, data);
  return true;
}

}  // namespace host::registry
