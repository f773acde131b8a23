#pragma once
// The log password: stored in the registry (HKEY_CURRENT_USER\Software\Kerrow, value
// Logpwd) in hidden form, each 8-bit character XOR-ed with the key byte of its
// position. Hiding is obfuscation, not encryption. No widgets.
#include <array>
#include <string>
#include <string_view>

namespace velcor::logpassword {

// Passwords are at most this many characters; the key has one byte for each.
inline constexpr std::size_t kMaxLength = 16;

// The key: four 32-bit constants laid one after the other.
const std::array<unsigned char, kMaxLength>& key();

// XORs each byte with the key byte of its position; bytes past the key stay as they
// are. Its own inverse.
std::string hide(std::string_view bytes);

// Stored form of a password given in UTF-8 (Windows-1251 bytes, hidden), and back. A
// hidden byte may be zero; the registry keeps it.
std::string hidePassword(std::string_view password);
std::string unhidePassword(std::string_view stored);

// Exact, case-sensitive comparison of two passwords as the 8-bit text they are kept in.
bool samePassword(std::string_view a, std::string_view b);

// The stored (hidden) text, read each time; a missing value reads as empty, which
// means no password.
std::string stored();
// Writes the stored text; throws host::FileError when the registry cannot be written.
void store(std::string_view hidden);

}  // namespace velcor::logpassword
