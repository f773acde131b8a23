#include "HiveText.h"

#include <algorithm>

#include "NoCase.h"

namespace host::registry {
namespace {

// A stored line holds only printable bytes: a backslash, a control byte, and the bytes
// that would change how the line is read ('=' in a name, '[' or ';' leading a name,
// ']' in a key path) are written as \xNN, a backslash as "\\" (in a key path, where
// it separates names, only before an 'x').
std::string escape(std::string_view text, std::string_view special, bool guardLead) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\\' && special.find('\\') != std::string_view::npos) {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F || special.find(static_cast<char>(c)) != std::string_view::npos ||
               (guardLead && i == 0 && (c == '[' || c == ';')) ||
               (c == '\\' && i + 1 < text.size() && text[i + 1] == 'x')) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads escaped text up to an unescaped `stop` (or the end); returns the position after it.
std::size_t unescape(std::string_view line, std::size_t pos, char stop, bool backslashEscapes, std::string& out) {
  while (pos < line.size() && line[pos] != stop) {
    if (line[pos] == '\\' && pos + 1 < line.size()) {
      if (backslashEscapes && line[pos + 1] == '\\') {
        out += '\\';
        pos += 2;
        continue;
      }
      if (line[pos + 1] == 'x' && pos + 3 < line.size() && hexDigit(line[pos + 2]) >= 0 && hexDigit(line[pos + 3]) >= 0) {
        out += static_cast<char>(hexDigit(line[pos + 2]) * 16 + hexDigit(line[pos + 3]));
        pos += 4;
        continue;
      }
    }
    out += line[pos++];
  }
  return pos;
}

}  // namespace


HiveData::iterator findKey(HiveData& data, std::string_view path) {
  return std::find_if(data.begin(), data.end(), [&](const Key& k) { return sameNoCase(k.path, path); });
}

std::vector<Value>::iterator findValue(std::vector<Value>& values, std::string_view name) {
  return std::find_if(values.begin(), values.end(), [&](const Value& v) { return sameNoCase(v.name, name); });
}

HiveData parseHive(std::string_view text) {
  HiveData data;
  Key* current = nullptr;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string path;
      unescape(line.substr(1, line.size() - 2), 0, '\0', false, path);
      auto it = findKey(data, path);
      current = it != data.end() ? &*it : &data.emplace_back(Key{path, {}});
      continue;
    }
    if (!current) continue;
    Value value;
    std::size_t pos = unescape(line, 0, '=', true, value.name);
    if (pos >= line.size()) continue;  // not a value line
    unescape(line, pos + 1, '\n', true, value.data);
    if (findValue(current->values, value.name) == current->values.end()) current->values.push_back(std::move(value));
  }
  return data;
}

std::string formatHive(const HiveData& data) {
  std::string text;
  for (const auto& key : data) {
    text += '[' + escape(key.path, "]", false) + "]\n";
    for (const auto& v : key.values) text += escape(v.name, "\\=", true) + '=' + escape(v.data, "\\", false) + '\n';
    text += '\n';
  }
  return text;
}

}  // namespace host::registry
