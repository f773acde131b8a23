#pragma once
// Appending numbers to text without a temporary string.
#include <charconv>
#include <string>

namespace zenthor {

template <typename Number>
void appendNumber(std::string& out, Number n) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

}  // namespace zenthor
