/*
 * Keeps the log password for the current user in the registry in hidden form. hide() XORs up to
 * kMaxLength bytes with a fixed key, and the password wrappers convert between UTF-8 and
 * Windows-1251 around it. stored() and store() move only the hidden text, so callers hide before
 * storing and unhide after reading.
 */
#include "logview/LogPassword.h"

#include <cstdint>

#include "host/codec.h"
#include "host/registry.h"

namespace velcor::logpassword {
namespace {

constexpr std::string_view kKey = "Software\\Kerrow";
constexpr std::string_view kValue = "Logpwd";

constexpr std::array<std::uint32_t, 4> kKeyWords = {0x5A3C96E1u, 0x2B7D4F18u, 0xC3A5E76Du, 0x91F02B4Eu};

// Unpacks the four words low byte first, so byte i is byte i % 4 of word i / 4. For example, byte
// 5 is the second-lowest byte of the second word.
constexpr std::array<unsigned char, kMaxLength> kKeyBytes = [] {
  std::array<unsigned char, kMaxLength> bytes{};
  for (std::size_t i = 0; i < kMaxLength; ++i)
    bytes[i] = static_cast<unsigned char>(kKeyWords[i / 4] >> (8 * (i % 4)));  // little-endian, as laid in memory
  return bytes;
}();

}  // namespace

const std::array<unsigned char, kMaxLength>& key() { return kKeyBytes; }

std::string hide(std::string_view bytes) {
  std::string out(bytes);
  for (std::size_t i = 0; i < out.size() && i < kMaxLength; ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(out[i]) ^ kKeyBytes[i]);
  return out;
}

std::string hidePassword(std::string_view password) { return hide(host::cp1251::fromUtf8(password)); }

std::string unhidePassword(std::string_view stored) { return host::cp1251::toUtf8(hide(stored)); }

bool samePassword(std::string_view a, std::string_view b) {
  // Comparing after conversion treats two UTF-8 texts as equal when they map to the same 8-bit
  // bytes.
  return host::cp1251::fromUtf8(a) == host::cp1251::fromUtf8(b);
}

std::string stored() {
  return host::registry::read(host::registry::Hive::CurrentUser, kKey, kValue).value_or(std::string());
}

void store(std::string_view hidden) { host::registry::write(host::registry::Hive::CurrentUser, kKey, kValue, hidden); }

}  // namespace velcor::logpassword
