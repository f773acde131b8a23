// The window against a host that remembers: what a cashier does at the end of a day with a
// mistake in it. A payment, its cancel with the authorisation code and the amount typed from
// the answer, another payment, and the settlement whose answer shows the totals.
#include "RunFixture.h"

namespace cashdrill {
namespace {

constexpr int kAmount = 0;
constexpr int kAuthorizationCode = 13;
constexpr int kResponseCodeHost = 15;
constexpr int kTextResponse = 19;
constexpr int kOrigOperationCode = 34;
constexpr int kCvv2 = 47;

TEST_F(RunTest, PaymentItsCancelTypedFromTheAnswerAndTheSettlementsTotals) {
  zenthor::testing::Simulator simulator;
  connectTo(simulator);
  auto type = [&](int id, const std::string& value) {
    ClickRequest(id);
    t::TypeInCell(*form->TransGrid, value);
  };

  ChooseOperation(1);  // "Оплата" of the template's 10.01
  type(kCvv2, "123");
  run();
  ASSERT_EQ(result(), "Одобрено");
  const std::string auth = Response(kAuthorizationCode), amount = Response(kAmount);
  ASSERT_EQ(auth.size(), 6u);
  ASSERT_EQ(amount, "1001");

  ChooseOperation(3);  // "Отмена"
  type(kAmount, amount);
  type(kAuthorizationCode, auth);
  type(kOrigOperationCode, "1");
  run();
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(Response(kResponseCodeHost), "00");

  ChooseOperation(1);
  type(kAmount, "2500");
  type(kCvv2, "123");
  run();
  EXPECT_EQ(result(), "Одобрено");

  ChooseOperation(9);  // "Сверка итогов"
  run();
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(Response(kTextResponse), "ОПЛАТЫ 2/35.01 КРЕДИТЫ 0/0.00 ОТМЕНЫ 1/10.01 ВОЗВРАТЫ 0/0.00 ИТОГО 25.00");
}

}  // namespace
}  // namespace cashdrill
