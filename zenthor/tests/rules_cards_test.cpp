// The cards of a rules file: the journal's balances and the terminals' default cards.
#include <gtest/gtest.h>

#include "zenthor/server.h"

// The first card sets every key and the second only its pan and an empty terminal list, so the
// checks show what parseRules leaves when a key is absent: an empty expiry, a balance that tests
// false (no limit), and no terminals.
TEST(RulesCards, CardsGiveBalancesAndTerminalDefaults) {
  const auto result = zenthor::parseRules(R"(
[[card]]
pan = "5555444433332222"
expiry = "2907"
balance = 500000
terminals = ["00000001", "00000002"]

[[card]]
pan = "4111111111111111"
terminals = []
)");
  // An empty error is how parseRules reports success; the rules are read only after it.
  ASSERT_EQ(result.error, "");
  const auto& cards = result.rules.cards;
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0].pan, "5555444433332222");
  EXPECT_EQ(cards[0].expiry, "2907");
  EXPECT_EQ(cards[0].balance, 500000);
  EXPECT_EQ(cards[0].terminals, (std::vector<std::string>{"00000001", "00000002"}));
  EXPECT_EQ(cards[1].expiry, "");
  EXPECT_FALSE(cards[1].balance);  // no limit
  EXPECT_TRUE(cards[1].terminals.empty());
}

// Each case pairs a small TOML text with a fragment the error must contain. Lines count from 1,
// and a missing pan is reported at the card's header line. A pan given twice, or a terminal given
// to a second card, is reported at the later line.
TEST(RulesCards, BadCardsNameTheLineAndTheFault) {
  struct Case {
    const char* toml;
    const char* error;
  } cases[] = {
      {"[[card]]\nexpiry = \"2907\"\n", "rules: line 1: a card needs its pan"},
      {"[[card]]\npan = 4111111111111111\n", "line 2: pan must be a text of 8 to 19 digits"},
      {"[[card]]\npan = \"4111 1111 1111 1111\"\n", "pan must be a text of 8 to 19 digits"},
      {"[[card]]\npan = \"4111111111111111\"\nexpiry = \"2913\"\n", "line 3: expiry must be a text YYMM"},
      {"[[card]]\npan = \"4111111111111111\"\nbalance = -1\n", "balance must be a whole number of minor units"},
      {"[[card]]\npan = \"4111111111111111\"\nbalance = 10.5\n", "balance must be a whole number of minor units"},
      {"[[card]]\npan = \"4111111111111111\"\nterminals = \"00000001\"\n", "terminals must be a list of texts"},
      {"[[card]]\npan = \"4111111111111111\"\nterminals = [\"1\", 2]\n", "terminals must be a list of texts"},
      {"[[card]]\npan = \"4111111111111111\"\npin = \"1234\"\n", "line 3: unknown key \"pin\""},
      {"[card]\npan = \"4111111111111111\"\n", "card must be written [[card]]"},
      {"[[card]]\npan = \"4111111111111111\"\n[[card]]\npan = \"4111111111111111\"\n",
       "line 3: card 4111111111111111 is given twice"},
      {"[[card]]\npan = \"4111111111111111\"\nterminals = [\"1\"]\n[[card]]\npan = \"5555444433332222\"\n"
       "terminals = [\"1\"]\n",
       "line 4: terminal 1 already has a card"},
  };
  // The match uses find, so a case may pin only the reason, or the line and the reason, without
  // the whole message.
  for (const auto& c : cases) {
    const auto result = zenthor::parseRules(c.toml);
    EXPECT_NE(result.error.find(c.error), std::string::npos) << c.toml << "-> " << result.error;
  }
}
