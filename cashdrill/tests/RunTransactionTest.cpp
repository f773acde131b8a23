// "Выполнить" against the real payment component and simulator: the result texts, what
// the response column shows, the time limit, cancel, and the error boxes.
#include <QMessageBox>
#include <chrono>
#include <string>
#include <vector>

#include "RunFixture.h"

namespace cashdrill {
namespace {

using namespace std::chrono_literals;
using zenthor::testing::rulesOf;
using zenthor::testing::Simulator;
using Ids = std::vector<int>;

struct StatusCase {
  const char* action;
  int status;
  const char* result;
  bool readAll;  // all response fields, or only TextResponse and Status
  const char* box;  // the error box of the run, or null
};

TEST_F(RunTest, StatusDecidesTheResultAndWhatIsRead) {
  const StatusCase cases[] = {
      {"approve", 1, "Одобрено", true, nullptr},
      {"status", 2, "Отсутствует", true, nullptr},
      {"reversal", 13, "Выполнена аварийная отмена", true, nullptr},
      {"decline", 16, "Отказано", true, nullptr},
      {"offline", 17, "Выполнено в OFFLINE", true, nullptr},
      {"no-connection", 34, "Нет соединения", false, "Нет связи с хостом авторизации ( Нет соединения )"},
      {"status", 53, "Операция прервана", false, nullptr},
      {"status", 0, "Неопределённый статус", true, nullptr},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.status);
    Simulator simulator(rulesOf(c.action, c.status));
    connectTo(simulator);
    t::ModalAnswers answers;
    if (c.box) answers.PressButton(vcl::IDOK);
    run();
    EXPECT_EQ(result(), c.result);
    EXPECT_EQ(Response(field::kStatus), std::to_string(c.status));
    EXPECT_EQ(Response(field::kOperationCode).empty(), !c.readAll);
    if (!c.readAll) {
      EXPECT_EQ(shownResponses(), (Ids{field::kTextResponse, field::kStatus}));
    }
    if (c.box) {
      ASSERT_EQ(answers.Seen().size(), 1u);
      EXPECT_EQ(answers.Seen()[0].caption, "Ошибка при проведении транзакции");
      EXPECT_EQ(answers.Seen()[0].text, c.box);
      EXPECT_EQ(answers.Seen()[0].buttons, std::vector<int>{vcl::IDOK});
    }
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(form->BtnExec->Enabled());
  }
}

TEST_F(RunTest, ResponseFieldsReceiptAndZeros) {
  zenthor::Rules rules = rulesOf("approve");
  rules.fallback.receipt = "ОПЛАТА 10.02~ОДОБРЕНО~";
  Simulator simulator(std::move(rules));
  connectTo(simulator);
  setRequest(0, "1002");
  run();
  ASSERT_TRUE(simulator.waitForLine("amount=1002"));
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(Response(field::kReceiptData), "ОПЛАТА 10.02~\r\nОДОБРЕНО~\r\n");
  EXPECT_EQ(Response(field::kAmount), "1002");
  EXPECT_EQ(Response(field::kResponseCodeHost), "00");
  EXPECT_EQ(Response(field::kTrxIDCRM), "0");  // an integer the service left at 0
  EXPECT_EQ(Response(field::kCVV2), "");  // never entered, comes back empty
  EXPECT_EQ(Request(field::kAmount), "1002");  // the request column is left as typed
}

// The time limit runs out while the service keeps silent: the dialog has hidden itself,
// so the status the component reports (0) reads as a time-out.
TEST_F(RunTest, TimeLimitRunsOut) {
  Simulator simulator(rulesOf("silent"));
  connectTo(simulator);
  form->TimeRun->SetValue(5);
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  run();
  EXPECT_EQ(result(), "Превышено время ожидания");
  EXPECT_EQ(shownResponses(), (Ids{field::kStatus}));
  EXPECT_EQ(Response(field::kStatus), "0");
  // The limit and the countdown end together: the dialog hid itself (-1) or was hidden in
  // its last second (0).
  EXPECT_LE(dialog().SecondsLeft, 0);
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].caption, "Ошибка при проведении транзакции");
  EXPECT_NE(answers.Seen()[0].text.find(" ( Превышено время ожидания )"), std::string::npos);
}

// The exchange ends with no connection while the countdown stands at its last second,
// or one second before: hiding the dialog takes the last second too.
TEST_F(RunTest, LastSecondCountsAsTimeOut) {
  struct Case {
    int secondsLeft;
    const char* result;
  };
  for (const Case& c : {Case{1, "Превышено время ожидания"}, Case{2, "Нет соединения"}}) {
    SCOPED_TRACE(c.secondsLeft);
    zenthor::Rules rules = rulesOf("no-connection", 34, 1500ms);
    Simulator simulator(std::move(rules));
    connectTo(simulator);
    whileWaiting([&] {
      dialog().Timer1->SetEnabled(false);  // the countdown stands still at this second
      dialog().SecondsLeft = c.secondsLeft;
    });
    t::ModalAnswers answers;
    answers.PressButton(vcl::IDOK);
    run();
    EXPECT_EQ(result(), c.result);
    EXPECT_EQ(dialog().SecondsLeft, c.secondsLeft - 1);
  }
}

TEST_F(RunTest, CancelButtonEndsTheWaitingExchange) {
  Simulator simulator(rulesOf("approve", 1, 60s));
  connectTo(simulator);
  form->TimeRun->SetText("1000");  // typed, not yet pulled into the range
  std::string countdown;
  whileWaiting([&] {
    countdown = dialog().TimeLabel->Caption();
    EXPECT_TRUE(dialog().StayOnTop());
    t::Click(*dialog().BitBtn1);
    EXPECT_TRUE(dialogShown());  // until the exchange returns
  });
  run();
  EXPECT_EQ(countdown, "900 сек)");
  EXPECT_EQ(result(), "Операция прервана");
  EXPECT_FALSE(dialogShown());
  EXPECT_EQ(shownResponses(), (Ids{field::kStatus}));
  // The service answers after a minute: a result now means the cancel ended the wait,
  // whether it reached the service or came before the request did.
  for (const std::string& line : simulator.lines()) EXPECT_EQ(line.find("status=1"), std::string::npos) << line;
  // The poll sent one cancel and stopped.
  EXPECT_FALSE(form->Timer1->Enabled());
}

// A failed exchange leaves the dialog on screen, perhaps with its cancel pressed. The
// poll then hides it, and the next run starts with a fresh dialog either way.
TEST_F(RunTest, DialogLeftOnScreenByAFailedRun) {
  dialog().SecondsLeft = 30;
  dialog().Show();
  t::Click(*dialog().BitBtn1);
  form->Timer1Timer(form->Timer1);  // no exchange waits
  EXPECT_FALSE(dialogShown());
  EXPECT_FALSE(form->Timer1->Enabled());

  dialog().Show();  // on screen, its cancel pressed, and no poll running
  t::Click(*dialog().BitBtn1);
  Simulator simulator(rulesOf("approve", 1, 500ms));
  connectTo(simulator);
  std::string countdown;
  whileWaiting([&] { countdown = dialog().TimeLabel->Caption(); });
  run();
  EXPECT_EQ(countdown, "90 сек)");
  EXPECT_EQ(result(), "Одобрено");
}

// Closing the window while the exchange waits cancels it: the program can end at once.
TEST_F(RunTest, ClosingTheWindowCancelsTheWaitingExchange) {
  Simulator simulator(rulesOf("approve", 1, 60s));
  connectTo(simulator);
  whileWaiting([&] { form->Close(); });
  run();
  EXPECT_EQ(result(), "Операция прервана");  // not the approval a minute later
}

// The error box comes while the run is still in RunTransaction: the response column is
// filled only after it.
TEST_F(RunTest, ErrorBoxComesBeforeTheResponsesAreShown) {
  zenthor::Rules rules = rulesOf("no-connection", 34);
  rules.fallback.errorText = "Хост недоступен";
  rules.fallback.errorCode = 7;
  Simulator simulator(std::move(rules));
  connectTo(simulator);
  WatchedAnswers answers;
  std::vector<int> atBox{-1};
  answers.atBox = [&] { atBox = shownResponses(); };
  answers.PressButton(vcl::IDOK);
  run();
  EXPECT_TRUE(atBox.empty());
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].text, "Хост недоступен ( Нет соединения )");
  EXPECT_EQ(shownResponses(), (Ids{field::kTextResponse, field::kStatus}));
}

TEST_F(RunTest, KestlinkNotRegistered) {
  ASSERT_EQ(std::system(COMREG " -u " KESTLINK_LIBRARY " >/dev/null"), 0);
  Simulator simulator;
  connectTo(simulator);
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  run();
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_EQ(answers.Seen()[0].caption, "Ошибка");
  EXPECT_FALSE(answers.Seen()[0].text.empty());
  EXPECT_EQ(answers.Seen()[0].buttons, std::vector<int>{vcl::IDOK});
  EXPECT_EQ(result(), "Отсутствует");
  EXPECT_TRUE(shownResponses().empty());
  EXPECT_FALSE(dialogShown());
  EXPECT_TRUE(simulator.lines().empty());
}

// Bad entries of the user, and a service that is absent or misbehaves: each ends in an
// error box and a result, never in a hang.
TEST_F(RunTest, BadInputAndBadServices) {
  struct Case {
    const char* name;
    const char* action;  // of the simulator
    std::function<void()> enter;
    const char* boxCaption;
    const char* boxText;  // a part of it
    const char* result;
  };
  const std::string appName = vcl::Application->Title();
  const Case cases[] = {
      {"letters in an integer field", "approve", [this] { setRequest(8, "3a"); }, appName.c_str(),
       "'3a' is not a valid integer value", "Отсутствует"},
      {"letters in the port", "approve", [this] { form->PostPort->SetText("20x0"); }, appName.c_str(),
       "'20x0' is not a valid integer value", "Отсутствует"},
      {"port out of range", "approve", [this] { form->PostPort->SetText("99999"); },
       "Ошибка при проведении транзакции", " ( Нет соединения )", "Нет соединения"},
      {"host that does not resolve", "approve", [this] { form->PostIp->SetText("nohost.invalid"); },
       "Ошибка при проведении транзакции", " ( Нет соединения )", "Нет соединения"},
      {"service not running", "approve", [this] { form->PostPort->SetText("1"); },
       "Ошибка при проведении транзакции", " ( Нет соединения )", "Нет соединения"},
      {"service stops mid-run", "drop", [] {}, "Ошибка при проведении транзакции", " ( ", nullptr},
      {"garbage reply", "malformed:bad-magic", [] {}, "Ошибка при проведении транзакции",
       " ( Неопределённый статус )", "Неопределённый статус"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Simulator simulator(rulesOf(c.action));
    connectTo(simulator);
    form->PostIp->SetText("127.0.0.1");
    c.enter();
    t::ModalAnswers answers;
    answers.PressButton(vcl::IDOK);
    run();
    ASSERT_EQ(answers.Seen().size(), 1u);
    EXPECT_EQ(answers.Seen()[0].caption, c.boxCaption);
    EXPECT_NE(answers.Seen()[0].text.find(c.boxText), std::string::npos) << answers.Seen()[0].text;
    if (c.result) {
      EXPECT_EQ(result(), c.result);
    }
    EXPECT_FALSE(dialogShown());
    EXPECT_TRUE(form->BtnExec->Enabled());
    setRequest(8, "3");
  }
}

// While an exchange waits, the window's events go on; nothing may start a second run
// or switch the operation, and the buttons show it.
TEST_F(RunTest, OneRunAtATime) {
  Simulator simulator(rulesOf("approve", 1, 1500ms));
  connectTo(simulator);
  whileWaiting([&] {
    EXPECT_FALSE(form->BtnExec->Enabled());
    EXPECT_FALSE(form->OpsGrid->Enabled());
    EXPECT_FALSE(form->BtnLoopExec->Enabled());
    form->BtnExecClick(form->BtnExec);
    form->BtnLoopExecClick(form->BtnLoopExec);
    EXPECT_EQ(form->BtnLoopExec->Caption(), "Выполнить в цикле");
    // A loop tick that comes now waits for its next turn.
    form->LoopActive = true;
    form->Timer2Timer(form->Timer2);
    EXPECT_TRUE(form->Timer2->Enabled());
    form->LoopActive = false;
  });
  run();
  EXPECT_EQ(result(), "Одобрено");
  simulator.stop();  // the reply's line may follow the reply; once stopped, every line is in
  EXPECT_EQ(simulator.lines().size(), 1u);
  EXPECT_TRUE(form->BtnExec->Enabled());
  EXPECT_TRUE(form->OpsGrid->Enabled());
  EXPECT_TRUE(form->BtnLoopExec->Enabled());
  EXPECT_FALSE(form->LoopActive);
}

}  // namespace
}  // namespace cashdrill
