// Suites in the window, driven as a tester does: a session recorded and saved, then played
// by `cashdrill run` against a fresh simulator; a suite opened and stepped through, its
// failed expectation marked. Both ways each request frame is captured on its way to the
// simulator and compared with what the other sent.
#include <sys/wait.h>

#include <QPalette>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "Peers.h"
#include "RunFixture.h"
#include "host/files.h"
#include "kestlink/fields.h"
#include "run/Runner.h"
#include "run/Suite.h"

namespace cashdrill {
namespace {

using namespace kestlink::protocol::field;

// Request frames in the order they were sent, whatever connection carried them. The
// sequence number counts the exchanges of one connection: the window opens one per run
// and a till keeps one for all its steps, so it is left out.
std::vector<std::string> framesOf(testing::CapturingProxy& proxy) {
  std::vector<std::string> frames;
  for (const std::vector<std::string>& connection : proxy.requests())
    for (std::string frame : connection) frames.push_back(frame.replace(4, 4, 4, '\0'));
  return frames;
}

class SuiteWindowTest : public RunTest {
 protected:
  // Types a request value the way a tester does: the cell, its "...", the input box.
  void type(int id, const std::string& value) {
    ClickRequest(id);
    answers.AnswerInput(value);
    t::ClickEllipsis(*form->TransGrid);
  }

  // "Выполнить" on operation `op` with `values` typed in.
  void runOperation(int op, const std::vector<std::pair<int, std::string>>& values) {
    ChooseOperation(op);
    for (const auto& [id, value] : values) type(id, value);
    run();
    EXPECT_EQ(result(), "Одобрено");
  }

  void openSuite(const std::string& file) {
    answers.AnswerInput(file);
    t::Click(*form->BtnOpenSuite);
  }

  int exitOf(const std::string& command) {
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  t::ModalAnswers answers;
  host::testing::TempDir dir;
};

TEST_F(SuiteWindowTest, RecordedSessionPlaysAgainWithCashdrillRun) {
  zenthor::testing::Simulator simulator;
  testing::CapturingProxy proxy(simulator.port());
  form->PostPort->SetText(proxy.portText());
  EXPECT_FALSE(form->RecordCheck->Checked());
  EXPECT_FALSE(form->BtnSaveRecord->Enabled());
  t::Click(*form->RecordCheck);

  runOperation(1, {{kAmount, "2500"}, {kCVV2, "123"}});
  const std::string auth = Response(kAuthorizationCode);
  ASSERT_EQ(auth.size(), 6u);
  runOperation(3, {{kAmount, "2500"}, {kAuthorizationCode, auth}, {kOrigOperationCode, "1"}});
  runOperation(1, {{kAmount, "4000"}, {kCVV2, "123"}});
  runOperation(9, {});
  EXPECT_EQ(Response(kTextResponse), "ОПЛАТЫ 2/65.00 КРЕДИТЫ 0/0.00 ОТМЕНЫ 1/25.00 ВОЗВРАТЫ 0/0.00 ИТОГО 40.00");

  // A file that cannot be written says why, and the session stays for another try.
  const std::string file = (dir / "session.toml").string();
  answers.AnswerInput((dir / "no" / "such" / "session.toml").string());
  answers.PressButton(vcl::IDOK);
  t::Click(*form->BtnSaveRecord);
  ASSERT_FALSE(answers.Seen().empty());
  EXPECT_EQ(answers.Seen().back().caption, "Ошибка");
  EXPECT_TRUE(answers.Seen().back().text.starts_with("Сценарий не сохранён: ")) << answers.Seen().back().text;
  EXPECT_NE(answers.Seen().back().text.find("no/such"), std::string::npos) << answers.Seen().back().text;
  answers.AnswerInput(file);
  t::Click(*form->BtnSaveRecord);

  const std::string recorded = host::readFile(file);
  std::cout << "---- " << file << "\n" << recorded << "----\n";
  EXPECT_NE(recorded.find("save = { auth = \"AuthorizationCode\" }"), std::string::npos);
  EXPECT_NE(recorded.find("fields = { Amount = \"2500\", AuthorizationCode = \"${auth}\", OrigOperationCode = \"1\" }"),
            std::string::npos);
  EXPECT_NE(recorded.find("name = \"Оплата (2)\""), std::string::npos);

  // The file as it stands, against a fresh simulator with a journal of its own.
  zenthor::testing::Simulator fresh;
  testing::CapturingProxy freshProxy(fresh.port());
  EXPECT_EQ(exitOf(CASHDRILL " run " + file + " --port " + freshProxy.portText() + " >" + (dir / "out").string()), 0)
      << host::readFile(dir / "out");
  const std::vector<std::string> window = framesOf(proxy);
  EXPECT_EQ(window.size(), 4u);
  EXPECT_EQ(framesOf(freshProxy), window);
}

// Pay, then cancel with the code the payment's answer gave; one expectation that cannot
// hold, and two tills, of which the window plays the first.
constexpr char kFailingSuite[] = R"(tills = 2
[[step]]
operation = "Оплата"
fields = { Amount = "2500", CVV2 = "123" }
expect = { result = "Одобрено", Status = 16, AuthorizationCode = { regex = "[0-9A-Z]{6}" } }
save = { auth = "AuthorizationCode" }

[[step]]
name = "Отмена оплаты"
operation = "Отмена"
fields = { Amount = "2500", AuthorizationCode = "${auth}", OrigOperationCode = 1 }
expect = { result = "Одобрено" }
)";

TEST_F(SuiteWindowTest, SteppingThroughMarksEachExpectationAndSendsWhatTheRunnerSends) {
  zenthor::testing::Simulator simulator;
  testing::CapturingProxy proxy(simulator.port());
  const std::string file = (dir / "failing.toml").string();
  host::writeFileAtomic(file, "port = " + proxy.portText() + "\n" + kFailingSuite);
  openSuite(file);
  ASSERT_TRUE(form->StepsPanel->Visible());
  EXPECT_EQ(form->PostPort->Text(), proxy.portText());
  EXPECT_EQ(form->StepsGrid->Cells(1, 2), "Отмена оплаты");
  EXPECT_TRUE(form->SuiteNotes->Text().starts_with("Сценарий на 2 касс(ы): окно играет одну, кассу 1.\n"))
      << form->SuiteNotes->Text();
  EXPECT_EQ(Request(kAmount), "2500");

  // The second step before the first: its variable has no value yet.
  t::ClickCell(*form->StepsGrid, 1, 2);
  EXPECT_EQ(Request(kAuthorizationCode), "${auth}");
  EXPECT_NE(form->SuiteNotes->Text().find("AuthorizationCode: ${auth} has no value"), std::string::npos)
      << form->SuiteNotes->Text();

  t::ClickCell(*form->StepsGrid, 1, 1);
  run();
  EXPECT_EQ(result(), "Одобрено");
  EXPECT_EQ(form->StepsGrid->Cells(2, 1), "ошибка");
  EXPECT_EQ(form->TransGrid->CellColor(4, RowOf(kStatus)), QColor(0xF4, 0xB8, 0xB8));  // failed
  EXPECT_EQ(form->TransGrid->CellColor(4, RowOf(kAuthorizationCode)), QColor(0xC6, 0xEF, 0xC6));  // passed
  EXPECT_FALSE(form->TransGrid->CellColor(4, RowOf(kAmount)).isValid());  // no expectation
  EXPECT_TRUE(form->ResultLabel->Handle()->autoFillBackground());  // result: passed
  EXPECT_EQ(form->ResultLabel->Handle()->palette().color(QPalette::Window), QColor(0xC6, 0xEF, 0xC6));
  EXPECT_NE(form->SuiteNotes->Text().find("Status: expected \"16\", got \"1\""), std::string::npos)
      << form->SuiteNotes->Text();
  const std::string auth = Response(kAuthorizationCode);

  t::Click(*form->BtnRunRest);
  EXPECT_EQ(form->StepsGrid->Cells(2, 2), "пройден");
  EXPECT_EQ(Request(kAuthorizationCode), auth);
  // The first step's marks and text come back with it.
  t::ClickCell(*form->StepsGrid, 1, 1);
  EXPECT_EQ(form->TransGrid->CellColor(4, RowOf(kStatus)), QColor(0xF4, 0xB8, 0xB8));
  EXPECT_EQ(Response(kAuthorizationCode), auth);

  // The runner's first till sends the same.
  zenthor::testing::Simulator fresh;
  testing::CapturingProxy freshProxy(fresh.port());
  Suite suite = *LoadSuite(file).suite;
  suite.port = freshProxy.portText();
  suite.tills = 1;
  EXPECT_FALSE(RunSuite(suite).allPassed());
  EXPECT_EQ(framesOf(proxy).size(), 2u);
  EXPECT_EQ(framesOf(freshProxy), framesOf(proxy));
}

TEST_F(SuiteWindowTest, BadSuiteOpensNothingAndSaysWhy) {
  const std::string file = (dir / "bad.toml").string();
  host::writeFileAtomic(file, "[[step]]\noperation = \"Оплата\"\nfields = { Amout = \"1\" }\n");
  answers.AnswerInput(file);
  answers.PressButton(vcl::IDOK);
  t::Click(*form->BtnOpenSuite);
  ASSERT_EQ(answers.Seen().size(), 2u);
  EXPECT_EQ(answers.Seen()[1].caption, "Ошибка");
  EXPECT_EQ(answers.Seen()[1].text, "Сценарий не открыт: " + file + ":3: step[1].fields.Amout: unknown field \"Amout\"");
  EXPECT_FALSE(form->StepsPanel->Visible());
  EXPECT_EQ(form->ShownStep, -1);
}

}  // namespace
}  // namespace cashdrill
