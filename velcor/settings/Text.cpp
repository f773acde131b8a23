/*
 * Works on UTF-8 text byte by byte: trimming, cutting by characters, and strict integer parsing on
 * top of std::from_chars.
 */
#include "settings/Text.h"

#include <charconv>

namespace velcor {
namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

template <typename T>
std::optional<T> toInteger(std::string_view text) {
  // std::from_chars refuses a leading '+', so it is dropped here, while "+-5" is still rejected.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Leading blanks, trailing text and overflow all give nullopt, e.g. " 12", "12a", or
  // "3000000000" as int32.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

std::string firstChars(std::string_view utf8, std::size_t count) {
  std::size_t pos = 0;
  // Each step passes one lead byte and its continuation bytes, so "Рубль" cut to 2 gives "Ру",
  // four bytes.
  for (std::size_t n = 0; pos < utf8.size() && n < count; ++n) {
    ++pos;
    while (pos < utf8.size() && isContinuation(utf8[pos])) ++pos;
  }
  return std::string(utf8.substr(0, pos));
}

std::optional<std::int32_t> toInt32(std::string_view text) { return toInteger<std::int32_t>(text); }
std::optional<std::int64_t> toInt64(std::string_view text) { return toInteger<std::int64_t>(text); }

}  // namespace velcor
