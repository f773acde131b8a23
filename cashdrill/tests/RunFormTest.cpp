// The progress dialog: its countdown, hiding, and the cancel button.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "RunForm/RunForm.h"
#include "vcl/testing/Harness.h"

namespace {

namespace t = vcl::testing;
using cashdrill::TExecForm;

std::unique_ptr<TExecForm> makeDialog() {
  // Each test gets a fresh dialog with no owner; DoCreate runs before it is returned.
  auto form = std::make_unique<TExecForm>(nullptr);
  form->DoCreate();
  return form;
}

// Visibility of the Qt widget behind the form.
bool shown(const TExecForm& form) { return form.Handle()->isVisible(); }

TEST(ExecForm, Design) {
  auto form = makeDialog();
  EXPECT_EQ(form->Caption(), " Идет выполнение транзакции");
  EXPECT_EQ(form->ClientWidth(), 355);
  EXPECT_EQ(form->ClientHeight(), 125);
  EXPECT_TRUE(form->StayOnTop());
  EXPECT_FALSE(form->Handle()->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(form->Position(), vcl::TPosition::poMainFormCenter);
  EXPECT_EQ(form->SecondsLeft, 0);
  EXPECT_EQ(form->Label1->Caption(), "Пожалуйста, ждите ( осталось не более ");
  EXPECT_EQ(form->TimeLabel->Caption(), "0 сек)");
  // The two labels read as one line.
  EXPECT_EQ(form->TimeLabel->Left(), form->Label1->Left() + form->Label1->Width());
  EXPECT_EQ(form->TimeLabel->Top(), form->Label1->Top());
  EXPECT_EQ(form->BitBtn1->Caption(), "Отменить");
  EXPECT_EQ(form->BitBtn1->ModalResult(), vcl::mrCancel);
  // The timer stays off until the dialog is shown, then ticks once per second.
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->Timer1->Interval(), 1000);
}

// Each tick of the dialog's timer, as its handler runs it.
TEST(ExecForm, CountsDownAndHidesWhenOneWouldBecomeZero) {
  auto form = makeDialog();
  form->SecondsLeft = 3;
  // Showing with 3 seconds left fills the label, sets the bar to 0 of 3, starts the timer and
  // clears any modal result.
  t::ShowForm(*form);
  EXPECT_EQ(form->TimeLabel->Caption(), "3 сек)");
  EXPECT_EQ(form->PB->Max(), 3);
  EXPECT_EQ(form->PB->Position(), 0);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_EQ(form->ModalResult(), vcl::mrNone);

  struct Tick {
    const char* label;
    int position;
  };
  for (const Tick& tick : {Tick{"2 сек)", 1}, Tick{"1 сек)", 2}}) {
    // The handler is called directly: each tick lowers the seconds by one and moves the bar one
    // step.
    form->Timer1Timer(form->Timer1);
    EXPECT_EQ(form->TimeLabel->Caption(), tick.label);
    EXPECT_EQ(form->PB->Position(), tick.position);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_TRUE(shown(*form));
  }
  form->Timer1Timer(form->Timer1);  // 1 would become 0
  EXPECT_FALSE(shown(*form));
  EXPECT_FALSE(form->Timer1->Enabled());
  // Hiding also resets the bar.
  EXPECT_EQ(form->PB->Position(), 0);
  EXPECT_EQ(form->SecondsLeft, -1);  // the tick and the hiding

  form->Hide();  // already hidden: nothing more
  EXPECT_EQ(form->SecondsLeft, -1);
}

TEST(ExecForm, RealTimerRunsTheCountdownOut) {
  auto form = makeDialog();
  form->SecondsLeft = 2;
  t::ShowForm(*form);
  std::string last = form->TimeLabel->Caption();
  std::string seen = last;
  const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The real one-second timer drives the countdown; every new caption is appended to seen, and the
  // 60-second guard stops a hang.
  while (shown(*form) && std::chrono::steady_clock::now() < guard) {
    vcl::ProcessMessages();
    if (form->TimeLabel->Caption() != last) seen += last = form->TimeLabel->Caption();
  }
  EXPECT_FALSE(shown(*form));
  EXPECT_EQ(seen, "2 сек)1 сек)");
  EXPECT_EQ(form->SecondsLeft, -1);
}

// Hiding by the program after the exchange returned takes one more second: in the
// last second that leaves 0.
TEST(ExecForm, HidingLowersTheSecondsByOne) {
  // 90 hides at 89, and 1 hides at 0, the last second case.
  for (int start : {90, 1}) {
    auto form = makeDialog();
    form->SecondsLeft = start;
    t::ShowForm(*form);
    form->Hide();
    EXPECT_EQ(form->SecondsLeft, start - 1);
    EXPECT_FALSE(form->Timer1->Enabled());
  }
}

TEST(ExecForm, CancelFreezesTheCountdownAndKeepsTheDialog) {
  struct Press {
    const char* how;
    void (*press)(TExecForm&);
  };
  const Press presses[] = {
      {"click", [](TExecForm& f) { t::Click(*f.BitBtn1); }},
      {"Esc", [](TExecForm& f) { t::Key(*f.BitBtn1, Qt::Key_Escape); }},
  };
  for (const Press& p : presses) {
    SCOPED_TRACE(p.how);
    auto form = makeDialog();
    form->SecondsLeft = 10;
    t::ShowForm(*form);
    form->Timer1Timer(form->Timer1);
    // Both a click and Esc set mrCancel and stop the timer, but the dialog stays shown with the
    // label frozen at 9 after one tick.
    p.press(*form);
    EXPECT_EQ(form->ModalResult(), vcl::mrCancel);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_TRUE(shown(*form));
    EXPECT_EQ(form->TimeLabel->Caption(), "9 сек)");

    // The next showing starts without a cancel request.
    form->Hide();
    form->SecondsLeft = 5;
    // Showing again with 5 seconds clears mrCancel and refreshes the label.
    form->Show();
    EXPECT_EQ(form->ModalResult(), vcl::mrNone);
    EXPECT_EQ(form->TimeLabel->Caption(), "5 сек)");
  }
}

}  // namespace
