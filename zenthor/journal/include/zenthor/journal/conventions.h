#pragma once
// The host's conventions, one home for the journal's answers and the rules' alike: which
// operations carry a card, the test card, how a card number is masked, the reference number,
// the authorisation code and how money is written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestlink/fields.h"

namespace zenthor::journal {

// Card operations carry a card; link checks, settlements and parameter loads do not.
inline bool usesCard(std::optional<std::int32_t> operation) {
  namespace op = kestlink::protocol::operation;
  return operation != op::kLinkCheck && operation != op::kSettlement && operation != op::kGetParameters &&
         operation != op::kLoadParameters;
}

// The card a terminal uses when neither the request nor the rules file gives one.
inline constexpr const char* kTestCardPan = "4276000000000009";
inline constexpr const char* kTestCardExpiry = "2812";

// "4276001234567890" as "427600******7890" into `out`; a number too short to show six and
// four keeps only its last four, and one of four or fewer keeps nothing.
inline void maskPan(std::string_view number, std::string& out) {
  out.assign(number);
  const std::size_t head = number.size() >= 13 ? 6 : 0;
  const std::size_t tail = number.size() > 4 ? 4 : 0;
  out.replace(head, out.size() - head - tail, out.size() - head - tail, '*');
}
inline std::string maskPan(std::string_view number) {
  std::string masked;
  maskPan(number, masked);
  return masked;
}

// The reference number of trace number `stan`: the day as strftime writes it with kRrnDay
// ("26346", year and day of year), then the trace number's last seven digits. So reference
// numbers stay unique for ten million trace numbers.
inline constexpr const char* kRrnDay = "%y%j";
inline constexpr std::size_t kRrnSize = 12;
void writeRrn(std::string_view day, std::uint64_t stan, char (&rrn)[kRrnSize]);

// The authorisation code of trace number `stan`: six characters that look like a host's and
// lead back to it (idsWithAuthCode in the journal).
void writeAuthCode(std::uint32_t stan, char (&code)[6]);
// Whether `text` could be such a code.
bool isAuthCode(std::string_view text);

// Minor units as money: "1001" as "10.01", "5" as "0.05"; a text of anything but digits as
// it is.
void appendMoney(std::string& out, std::string_view minor);
// The same of a number: "10.01", "-0.50".
std::string money(std::int64_t minor);

}  // namespace zenthor::journal
