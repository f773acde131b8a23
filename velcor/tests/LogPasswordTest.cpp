// The stored log password: hiding with the key, zero bytes and long values, and the
// registry value it lives in.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "host/codec.h"
#include "host/registry.h"
#include "logview/LogPassword.h"

namespace velcor {
namespace {

using host::registry::Hive;

TEST(LogPassword, HidingTwiceGivesThePasswordBack) {
  for (const std::string password : {"", "a", "Secret-16-chars!", "пароль", "x y"}) {
    SCOPED_TRACE(password);
    const std::string stored = logpassword::hidePassword(password);
    EXPECT_NE(stored, password.empty() ? "x" : password);
    EXPECT_EQ(logpassword::hide(logpassword::hide(stored)), stored);
    EXPECT_EQ(logpassword::unhidePassword(stored), password);
  }
}

TEST(LogPassword, ZeroBytesAndValuesLongerThanTheKeyRoundTrip) {
  host::testing::ScopedPrefix prefix;
  EXPECT_EQ(logpassword::stored(), "");  // missing: no password
  // A character equal to its key byte hides as a zero byte.
  const std::string password = host::cp1251::toUtf8(std::string(1, static_cast<char>(logpassword::key()[0]))) + "bc";
  const std::string hidden = logpassword::hidePassword(password);
  ASSERT_EQ(hidden[0], '\0');
  logpassword::store(hidden);
  EXPECT_EQ(logpassword::stored(), hidden);
  EXPECT_EQ(logpassword::unhidePassword(logpassword::stored()), password);

  // A value nobody here wrote, longer than the key: what lies past the key stays as it is.
  host::registry::write(Hive::CurrentUser, "Software\\Kerrow", "Logpwd", logpassword::hide("0123456789abcdefXYZ"));
  EXPECT_EQ(logpassword::unhidePassword(logpassword::stored()), "0123456789abcdefXYZ");
  EXPECT_EQ(logpassword::hide("0123456789abcdefXYZ").substr(16), "XYZ");
}

TEST(LogPassword, ComparisonIsExactAndCaseSensitive) {
  EXPECT_TRUE(logpassword::samePassword("Пароль", "Пароль"));
  EXPECT_FALSE(logpassword::samePassword("Пароль", "пароль"));
  EXPECT_FALSE(logpassword::samePassword("abc", "abc "));
  EXPECT_TRUE(logpassword::samePassword("", ""));
}

}  // namespace
}  // namespace velcor
