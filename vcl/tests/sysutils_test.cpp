// StrToInt: what converts and the classic error text of what does not.
#include <gtest/gtest.h>

#include <string>

#include "vcl/SysUtils.h"

namespace vcl {
namespace {

// The text accepts leading spaces, a single sign and leading zeros. Trailing spaces, other
// characters, hex, fractions and anything beyond the 32-bit range are refused with an
// EConvertError.
TEST(StrToInt, ConvertsDecimalIntegersWithinThe32BitRange) {
  const std::pair<const char*, int> good[] = {
      {"0", 0}, {"6", 6}, {"-12", -12}, {"+7", 7}, {"  42", 42}, {"007", 7}, {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const auto& [text, value] : good) EXPECT_EQ(StrToInt(text), value) << text;
  for (const char* bad : {"", " ", "X", "abc", "6abc", "12 ", "+", "-", "+-5", "1.5", "2147483648", "0x10"}) {
    try {
      StrToInt(bad);
      ADD_FAILURE() << "accepted '" << bad << "'";
    } catch (const EConvertError& e) {
      // The message quotes the input exactly, even when it is empty or only a space.
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid integer value");
    }
  }
}

}  // namespace
}  // namespace vcl
