// Loop mode against the real payment component and simulator.
#include <chrono>
#include <string>

#include "RunFixture.h"

namespace cashdrill {
namespace {

using namespace std::chrono_literals;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;

// Approved runs follow each other 5 s apart, the amount one higher each time, starting
// with the first run; the stop button ends the loop without a further run.
TEST_F(RunTest, LoopRaisesTheAmountUntilStopped) {
  Simulator simulator(rulesOf("approve"));
  connectTo(simulator);
  t::Click(*form->BtnLoopExec);
  EXPECT_EQ(form->BtnLoopExec->Caption(), "Остановить");
  EXPECT_TRUE(form->LoopActive);
  EXPECT_EQ(form->Timer2->Interval(), 500);
  ASSERT_TRUE(waitFor([&] { return simulator.lines().size() == 2 && form->Timer2->Enabled(); }));
  EXPECT_NE(simulator.lines()[0].find("amount=1002"), std::string::npos);
  EXPECT_NE(simulator.lines()[1].find("amount=1003"), std::string::npos);
  EXPECT_EQ(Request(field::kAmount), "1003");
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(form->Timer2->Interval(), 5000);
  EXPECT_TRUE(form->BtnExec->Enabled());  // between runs

  t::Click(*form->BtnLoopExec);
  EXPECT_EQ(form->BtnLoopExec->Caption(), "Выполнить в цикле");
  EXPECT_FALSE(form->LoopActive);
  form->Timer2Timer(form->Timer2);  // the next tick ends the loop
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_EQ(simulator.lines().size(), 2u);
}

TEST_F(RunTest, LoopWaitsLongerAfterAResultOtherThanApproved) {
  Simulator simulator(rulesOf("decline"));
  connectTo(simulator);
  t::Click(*form->BtnLoopExec);
  ASSERT_TRUE(waitFor([&] { return result() == "Отказано" && form->Timer2->Enabled(); }));
  EXPECT_EQ(form->Timer2->Interval(), 25000);
  EXPECT_TRUE(form->Timer2->Enabled());
  t::Click(*form->BtnLoopExec);
}

// Stopping during a run lets the run finish and show its result; no further run starts.
TEST_F(RunTest, StoppingTheLoopDuringARun) {
  Simulator simulator(rulesOf("approve", 1, 1500ms));
  connectTo(simulator);
  whileWaiting([&] {
    EXPECT_TRUE(form->BtnLoopExec->Enabled());  // the only way out of a loop
    t::Click(*form->BtnLoopExec);
    EXPECT_EQ(form->BtnLoopExec->Caption(), "Выполнить в цикле");
    EXPECT_FALSE(form->BtnLoopExec->Enabled());  // a new loop waits for the run
  });
  t::Click(*form->BtnLoopExec);
  ASSERT_TRUE(waitFor([&] { return result() == "Одобрено"; }));
  EXPECT_TRUE(form->BtnLoopExec->Enabled());
  form->Timer2Timer(form->Timer2);
  EXPECT_FALSE(form->Timer2->Enabled());
  simulator.stop();  // the reply's line may follow the reply; once stopped, every line is in
  EXPECT_EQ(simulator.lines().size(), 1u);
}

// An operation whose first row is no number ends the loop with the conversion error, and
// loop mode is off again: the button offers a new loop.
TEST_F(RunTest, FailedIterationSwitchesLoopModeOff) {
  Simulator simulator;
  connectTo(simulator);
  t::ClickCell(*form->OpsGrid, 1, 7);  // "Проверка соединения": its first row is " "
  ASSERT_EQ(Request(field::kResponseCodeHost), " ");
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  t::Click(*form->BtnLoopExec);
  ASSERT_TRUE(waitFor([&] { return !answers.Seen().empty(); }));
  EXPECT_EQ(answers.Seen()[0].text, "' ' is not a valid integer value");
  EXPECT_FALSE(form->LoopActive);
  EXPECT_EQ(form->BtnLoopExec->Caption(), "Выполнить в цикле");
  EXPECT_FALSE(form->Timer2->Enabled());
  EXPECT_TRUE(simulator.lines().empty());
}

}  // namespace
}  // namespace cashdrill
