// The window against a host that remembers: what a cashier does at the end of a day with a
// mistake in it. A payment, its cancel with the authorisation code and the amount typed from
// the answer, another payment, and the settlement whose answer shows the totals.
#include "RunFixture.h"

namespace cashdrill {
namespace {

TEST_F(RunTest, PaymentItsCancelTypedFromTheAnswerAndTheSettlementsTotals) {
  zenthor::testing::Simulator simulator;
  connectTo(simulator);
  auto type = [&](int id, const std::string& value) {
    ClickRequest(id);
    t::TypeInCell(*form->TransGrid, value);
  };

  ChooseOperation(1);  // "Оплата" of the template's 10.01
  type(field::kCVV2, "123");
  run();
  ASSERT_EQ(result(), "Одобрено");
  const std::string auth = Response(field::kAuthorizationCode), amount = Response(field::kAmount);
  ASSERT_EQ(auth.size(), 6u);
  ASSERT_EQ(amount, "1001");

  ChooseOperation(3);  // "Отмена"
  type(field::kAmount, amount);
  type(field::kAuthorizationCode, auth);
  type(field::kOrigOperationCode, "1");
  run();
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(Response(field::kResponseCodeHost), "00");

  ChooseOperation(1);
  type(field::kAmount, "2500");
  type(field::kCVV2, "123");
  run();
  EXPECT_EQ(result(), "Одобрено");

  ChooseOperation(9);  // "Сверка итогов"
  run();
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(Response(field::kTextResponse), "ОПЛАТЫ 2/35.01 КРЕДИТЫ 0/0.00 ОТМЕНЫ 1/10.01 ВОЗВРАТЫ 0/0.00 ИТОГО 25.00");
}

}  // namespace
}  // namespace cashdrill
