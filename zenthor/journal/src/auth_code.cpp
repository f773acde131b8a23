/*
 * Turns a row id into a six-character code and back without any index. The id's low 32 bits are
 * multiplied by an odd constant modulo 2^32 and written as six base-33 digits. The way back
 * rebuilds those digits and multiplies by the constant's inverse.
 */
#include "auth_code.h"

#include <string_view>

#include "zenthor/journal/conventions.h"

namespace zenthor::journal {

namespace {

constexpr std::string_view kAlphabet = "0123456789ABCDEFGHJKLMNPRSTUVWXYZ";
constexpr std::uint32_t kMultiplier = 2654435761u;
constexpr std::uint64_t kCodes = 33ull * 33 * 33 * 33 * 33 * 33;  // 1 291 467 969, below 2^32

// The multiplier's inverse modulo 2^32 (it is odd), by Newton's iteration.
constexpr std::uint32_t inverse(std::uint32_t a) {
  std::uint32_t x = a;
  // Starting from x = a is right to 3 bits for an odd a, and each step doubles that (6, 12, 24,
  // 48), so five steps cover all 32 bits.
  for (int i = 0; i < 5; ++i) x *= 2 - a * x;
  return x;
}
constexpr std::uint32_t kInverse = inverse(kMultiplier);
static_assert(kMultiplier * kInverse == 1);

}  // namespace

void writeAuthCode(std::uint32_t stan, char (&code)[6]) {
  // The unsigned product wraps modulo 2^32, and six digits keep it modulo 33^6.
  for (std::uint32_t n = stan * kMultiplier, i = 0; i < 6; ++i, n /= 33) code[i] = kAlphabet[n % 33];
}

bool isAuthCode(std::string_view text) {
  return text.size() == 6 && text.find_first_not_of(kAlphabet) == std::string_view::npos;
}

std::string authCodeOf(std::int64_t id) {
  char code[6];
  writeAuthCode(static_cast<std::uint32_t>(id), code);
  return std::string(code, sizeof code);
}

std::vector<std::int64_t> idsWithAuthCode(const std::string& code) {
  if (code.size() != 6) return {};
  std::uint64_t low = 0;  // the product modulo 33^6
  // code[0] is the lowest digit, so reading from the end rebuilds the number.
  for (auto c = code.rbegin(); c != code.rend(); ++c) {
    const std::size_t digit = kAlphabet.find(*c);
    if (digit == std::string_view::npos) return {};
    low = low * 33 + digit;
  }
  std::vector<std::int64_t> ids;
  // With 33^6 near 1.29 billion, at most four products fit below 2^32. For example, low 0 gives 0,
  // 1291467969, 2582935938 and 3874403907.
  for (std::uint64_t product = low; product <= UINT32_MAX; product += kCodes)
    ids.push_back(static_cast<std::uint32_t>(static_cast<std::uint32_t>(product) * kInverse));
  return ids;
}

}  // namespace zenthor::journal
