/*
 * Formats reference numbers from a day and a trace number, and writes minor units as a decimal
 * amount.
 */
#include "zenthor/journal/conventions.h"

#include <algorithm>

namespace zenthor::journal {

void writeRrn(std::string_view day, std::uint64_t stan, char (&rrn)[kRrnSize]) {
  std::copy_n(day.begin(), std::min(day.size(), kRrnSize - 7), rrn);
  // The last seven characters are the trace number modulo ten million, zero-padded: 12345678 gives
  // 2345678.
  for (std::uint64_t n = stan % 10'000'000u, i = 0; i < 7; ++i, n /= 10)
    rrn[kRrnSize - 1 - i] = static_cast<char>('0' + n % 10);
}

void appendMoney(std::string& out, std::string_view minor) {
  if (minor.find_first_not_of("0123456789") != std::string_view::npos) {
    out += minor;
    return;
  }
  // Two digits go after the point: 5 gives 0.05, 42 gives 0.42, 12345 gives 123.45. Text with any
  // non-digit passes unchanged.
  if (minor.size() < 3) {
    out += minor.size() == 2 ? "0." : "0.0";
    out += minor;
    return;
  }
  out += minor.substr(0, minor.size() - 2);
  out += '.';
  out += minor.substr(minor.size() - 2);
}

std::string money(std::int64_t minor) {
  const std::uint64_t magnitude = minor < 0 ? 0 - static_cast<std::uint64_t>(minor) : static_cast<std::uint64_t>(minor);
  std::string text = minor < 0 ? "-" : "";
  appendMoney(text, std::to_string(magnitude));
  return text;
}

}  // namespace zenthor::journal
