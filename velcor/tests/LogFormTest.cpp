// The log window driven as the user does: the password question and check, loading the
// newest lines, the font, the change of password with the log conversion, and closing
// while the loader still runs.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EditorFixture.h"
#include "TempDir.h"
#include "Unit2/Unit2.h"
#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"
#include "host/registry.h"
#include "logview/LogFile.h"
#include "logview/LogPassword.h"
#include "vcl/testing/Harness.h"

namespace velcor {
namespace {

namespace fs = std::filesystem;
namespace t = vcl::testing;

std::string transformed(std::string bytes) {
  logfile::transform(bytes.data(), bytes.size());
  return bytes;
}

// A log as the terminal program writes it: Windows-1251, CR LF.
std::string sampleLog(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Операция " + std::to_string(i) + ": одобрено\r\n";
  return host::cp1251::fromUtf8(text);
}

// Characters as the view counts them: code points, a CR LF being one.
int characters(const std::string& utf8) {
  int count = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++count;
    if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') --count;
  }
  return count;
}

// Processes events until the loader has run to its end; the deadline guards a hang only.
void waitLoaded(TLogForm& form) {
  QElapsedTimer timer;
  timer.start();
  while (!form.LoaderFinished && timer.elapsed() < 60000) {
    vcl::ProcessMessages();
    QThread::msleep(1);
  }
  ASSERT_TRUE(form.LoaderFinished);
}

TLogForm& logForm(vcl::TForm& form) {
  EXPECT_EQ(form.Name(), "LogForm");
  return dynamic_cast<TLogForm&>(form);
}

class LogFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_ / "prog" / "Logs");
    host::setProgramFolder(dir_ / "prog");
  }
  void TearDown() override { host::setProgramFolder({}); }

  fs::path log() const { return dir_ / "prog" / "Logs" / "trx.log"; }
  static void setPassword(const std::string& password) {
    logpassword::store(logpassword::hidePassword(password));
  }
  // The next password dialog: type the entry and press OK; its prompt goes to `prompts`.
  void enter(t::ModalAnswers& answers, const std::string& entry) {
    answers.AnswerForm([this, entry](vcl::TForm& dialog) {
      EXPECT_EQ(dialog.Caption(), " Просмотр лога");
      prompts.push_back(t::Find<vcl::TLabel>(dialog, "Label1").Caption());
      t::Type(t::Find<vcl::TEdit>(dialog, "Edit1"), entry);
      t::Click(t::Find<vcl::TButton>(dialog, "Button1"));
    });
  }

  std::vector<std::string> prompts;
  host::testing::ScopedPrefix prefix_;
  host::testing::TempDir dir_;
};

TEST_F(LogFormTest, WithoutPasswordTheNewestLinesShowAtOnce) {
  host::writeFileAtomic(log(), sampleLog(3000));
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    EXPECT_EQ(f.Caption(), "  Лог транзакций");
    EXPECT_TRUE(f.StayOnTop());
    EXPECT_TRUE(f.Button2->Enabled());
    EXPECT_TRUE(f.LogMemo->Visible());
    EXPECT_TRUE(f.Button1->Focused());
    waitLoaded(f);
    vcl::TTextView& memo = *f.LogMemo;
    EXPECT_EQ(memo.LineCount(), 3001);
    EXPECT_EQ(memo.Line(2999), "Операция 2999: одобрено");
    EXPECT_EQ(memo.SelStart(), characters(host::cp1251::toUtf8(sampleLog(3000))));
    EXPECT_GE(memo.CaretLine() - 1, memo.TopLine());  // the last text line is in view
    EXPECT_LT(memo.CaretLine(), memo.TopLine() + memo.LinesInView());
    const auto png = fs::path(::testing::TempDir()) / "log-window.png";
    EXPECT_TRUE(vcl::SaveScreenshot(f, png));
    std::cout << "screenshot: " << png.string() << "\n";
  });
  openLogWindow();
  EXPECT_EQ(answers.Seen().size(), 1u);  // no password question
}

TEST_F(LogFormTest, ThePasswordIsAskedAndChecked) {
  setPassword("Секрет");
  host::writeFileAtomic(log(), transformed(sampleLog(10)));
  {
    t::ModalAnswers answers;
    enter(answers, "Секрет");
    answers.AnswerForm([](vcl::TForm& form) {
      TLogForm& f = logForm(form);
      waitLoaded(f);
      EXPECT_EQ(f.LogMemo->Line(9), "Операция 9: одобрено");  // the stored form undone
    });
    openLogWindow();
    EXPECT_EQ(prompts, std::vector<std::string>{"Введите пароль:"});
  }
  {
    t::ModalAnswers answers;
    enter(answers, "секрет");  // case counts
    answers.PressButton(vcl::IDOK);
    answers.AnswerForm([](vcl::TForm& form) {
      TLogForm& f = logForm(form);
      EXPECT_FALSE(f.LogMemo->Visible());
      EXPECT_FALSE(f.Button2->Enabled());
      vcl::ProcessMessages();
      EXPECT_EQ(f.LogMemo->Text(), "");
    });
    openLogWindow();
    const t::ModalRecord& box = answers.Seen()[1];
    EXPECT_EQ(box.text, "Неверный пароль");
    EXPECT_EQ(box.caption, " Ошибка");
    EXPECT_EQ(box.icon, vcl::TMsgIcon::Error);
    EXPECT_EQ(box.buttons, std::vector<int>{vcl::IDOK});
  }
  {
    t::ModalAnswers answers;
    answers.AnswerForm({}, vcl::mrCancel);  // the password question cancelled: no window
    openLogWindow();
    EXPECT_EQ(answers.Seen().size(), 1u);
  }
}

TEST_F(LogFormTest, AMissingLogIsReportedAndTheWindowStaysUsable) {
  fs::remove_all(dir_ / "prog" / "Logs");
  t::ModalAnswers answers;
  answers.PressButton(vcl::IDOK);
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    const QFont before = f.LogMemo->Font();
    t::Click(*f.Button3);  // the font dialog, cancelled
    EXPECT_EQ(f.LogMemo->Font(), before);
    EXPECT_EQ(f.LogMemo->Text(), "");
    t::Click(*f.Button1);
  });
  answers.AnswerForm([](vcl::TForm& dialog) { t::Click(t::Find<vcl::TButton>(dialog, "CancelBtn")); });
  openLogWindow();
  const t::ModalRecord& box = answers.Seen()[0];
  EXPECT_EQ(box.text, "Лог файл не существует.");
  EXPECT_EQ(box.caption, " Сообщение");
  EXPECT_EQ(box.icon, vcl::TMsgIcon::None);
  EXPECT_EQ(answers.Seen()[1].answer, vcl::mrOk);  // "Закрыть"
}

TEST_F(LogFormTest, TheFontDialogOffersFixedPitchFontsAndTheChoiceApplies) {
  host::writeFileAtomic(log(), sampleLog(500));
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    waitLoaded(f);
    EXPECT_TRUE(f.FD->FixedPitchOnly());
    t::Click(*f.Button3);
    EXPECT_EQ(f.LogMemo->Font().pointSize(), 20);
    EXPECT_TRUE(f.LogMemo->Font().bold());
    EXPECT_LT(f.LogMemo->CaretLine(), f.LogMemo->TopLine() + f.LogMemo->LinesInView());  // still in view
  });
  answers.AnswerForm([](vcl::TForm& dialog) {
    t::Choose(t::Find<vcl::TComboBox>(dialog, "FontStyle"), 2);
    t::Find<vcl::TComboBox>(dialog, "FontSize").SetText("20");
    t::Click(t::Find<vcl::TButton>(dialog, "OkBtn"));
  });
  openLogWindow();
}

// The change of password, from the log window opened with the old one.
struct Change {
  const char* name;
  const char* before;                // stored password; "" none
  bool logThere;
  std::vector<std::string> entries;  // the old password when one is set, then the new one
  const char* message;
  bool error;
  const char* after;  // the stored password afterwards
  bool closes = false;
  bool readOnlyLog = false;
  bool readOnlyRegistry = false;
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

const char* const kDone = "Пароль был успешно изменен!";
const char* const kFailed = "Произошла ошибка при попытке смены пароля. Пароль не был изменен.";

const Change kChanges[] = {
    {"first", "", true, {"abc"}, kDone, false, "abc"},
    {"removed", "abc", true, {"abc", ""}, kDone, false, ""},
    {"sameAgain", "abc", true, {"abc", "abc"}, "Пароль не изменился!", false, "abc"},
    {"bothEmpty", "", true, {""}, "Пароль не изменился!", false, ""},
    {"another", "abc", true, {"abc", "xyz"}, kDone, false, "xyz"},
    {"wrongOld", "abc", true, {"abd"}, "Неверный пароль", true, "abc", true},
    {"logMissing", "", false, {"abc"}, kDone, false, "abc"},
    {"logReadOnly", "", true, {"abc"}, kFailed, true, "", false, true},
    {"registryReadOnly", "", true, {"abc"}, kFailed, true, "", false, false, true},
};

class PasswordChange : public LogFormTest, public ::testing::WithParamInterface<Change> {};

TEST_P(PasswordChange, StoresThePasswordAndKeepsTheLogReadable) {
  const Change& c = GetParam();
  const std::string plain = sampleLog(200);
  const bool setBefore = *c.before != '\0';
  if (setBefore) setPassword(c.before);
  host::registry::write(host::registry::Hive::CurrentUser, "Software\\Kerrow", "TMSPath", "C:\\TMS");
  if (c.logThere) host::writeFileAtomic(log(), setBefore ? transformed(plain) : plain);
  if (c.readOnlyLog) {
  ASSERT_TRUE(host::setFileAttributes(log(), host::kAttrReadOnly));
  }
  const fs::path hive = prefix_.path() / "registry" / "HKEY_CURRENT_USER.ini";
  if (c.readOnlyRegistry) {
  ASSERT_TRUE(host::setFileAttributes(hive, host::kAttrReadOnly));
  }

  t::ModalAnswers answers;
  if (setBefore) enter(answers, c.before);
  if (!c.logThere) answers.PressButton(vcl::IDOK);  // "Лог файл не существует."
  bool closed = false;
  answers.AnswerForm([&](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    if (c.logThere) waitLoaded(f);
    t::Click(*f.Button2);
    closed = f.ModalResult() != vcl::mrNone;
    if (c.logThere && !closed) {
      EXPECT_TRUE(f.LogMemo->Visible());
      EXPECT_EQ(f.LogMemo->Line(199), "Операция 199: одобрено");  // not reloaded, still as shown
    }
  });
  for (const std::string& entry : c.entries) enter(answers, entry);
  answers.PressButton(vcl::IDOK);
  openLogWindow();

  const t::ModalRecord& box = answers.Seen().back();
  EXPECT_EQ(box.text, c.message);
  EXPECT_EQ(box.caption, c.error ? " Ошибка" : " Сообщение");
  EXPECT_EQ(box.icon, c.error ? vcl::TMsgIcon::Error : vcl::TMsgIcon::None);
  EXPECT_EQ(closed, c.closes);
  if (setBefore) prompts.erase(prompts.begin());  // the question on opening
  std::vector<std::string> expectedPrompts;
  if (setBefore) expectedPrompts.push_back("Введите старый пароль:");
  if (c.entries.size() > (setBefore ? 1u : 0u)) expectedPrompts.push_back("Введите новый пароль:");
  EXPECT_EQ(prompts, expectedPrompts);

  if (c.readOnlyRegistry) {
  ASSERT_TRUE(host::setFileAttributes(hive, 0));
  }
  EXPECT_EQ(logpassword::unhidePassword(logpassword::stored()), c.after);
  if (*c.after == '\0' && setBefore) {  // removing writes an empty value
    EXPECT_EQ(host::registry::read(host::registry::Hive::CurrentUser, "Software\\Kerrow", "Logpwd"), "");
  }
  // Whatever happened, the log is in the form the stored password expects.
  if (c.logThere) EXPECT_EQ(host::readFile(log()), *c.after ? transformed(plain) : plain);
  else EXPECT_FALSE(host::fileExists(log()));
}

INSTANTIATE_TEST_SUITE_P(LogPassword, PasswordChange, ::testing::ValuesIn(kChanges),
                         [](const auto& info) { return std::string(info.param.name); });

// A log far larger than what is shown, so the loader is still at work when the window
// goes: 1 GiB, sparse, with 3 MiB of lines at its end.
void writeLargeLog(const fs::path& path) {
  host::writeFileAtomic(path, "");
  const std::string lines = sampleLog(100000);
  ASSERT_EQ(::truncate(path.c_str(), (1LL << 30) - static_cast<long long>(lines.size())), 0);
  FILE* f = std::fopen(path.c_str(), "ab");
  std::fwrite(lines.data(), 1, lines.size(), f);
  std::fclose(f);
}

TEST_F(LogFormTest, ClosingWhileLoadingStopsTheLoaderSafely) {
  writeLargeLog(log());
  for (int round = 0; round < 3; ++round) {
    auto form = std::make_unique<TLogForm>(nullptr);
    form->DoCreate();
    form->Show();  // the check passes and the loader starts
    ASSERT_TRUE(form->LogMemo->Visible());
    EXPECT_FALSE(form->LoaderFinished);  // its end has not reached this thread yet
    if (round > 0) vcl::ProcessMessages();  // let the waiting text arrive first
    form.reset();
    // The loader was waited for, so all it sent is queued now and runs into nothing.
    vcl::ProcessMessages();
  }
  // And closed by the user through the window's own button, at once.
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) { t::Click(*logForm(form).Button1); });
  openLogWindow();
  vcl::ProcessMessages();
}

TEST_F(LogFormTest, ALargeLogShowsItsNewestLinesFromAWholeLine) {
  writeLargeLog(log());
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    waitLoaded(f);
    EXPECT_EQ(f.LogMemo->Line(f.LogMemo->LineCount() - 2), "Операция 99999: одобрено");
    EXPECT_EQ(f.LogMemo->Line(0).rfind("Операция ", 0), 0u);  // the cut first line is gone
  });
  openLogWindow();
}

TEST_F(LogFormTest, ALogThatCannotBeReadKeepsTheWaitingText) {
  ASSERT_EQ(::mkfifo(log().c_str(), 0600), 0);  // no regular file: opening it fails
  t::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& f = logForm(form);
    waitLoaded(f);
    EXPECT_EQ(f.LogMemo->LineCount(), 13);
    EXPECT_EQ(f.LogMemo->Line(12), "                   Пожалуйста, подождите пока загружается лог файл ...");
  });
  openLogWindow();
}

}  // namespace

namespace testing {
namespace {

TEST_F(EditorTest, TheServiceEditionOpensTheLog) {
  writeIni("");
  fs::create_directories(program() / "Logs");
  host::writeFileAtomic(program() / "Logs" / "trx.log", "one\r\ntwo\r\n");
  TForm1& f = open({.service = true});
  vcl::testing::ShowForm(f);
  f.PageControl1->SetActivePageIndex(1);
  ASSERT_NE(f.LogBtn, nullptr);
  EXPECT_TRUE(f.LogBtn->Visible());
  vcl::testing::ModalAnswers answers;
  answers.AnswerForm([](vcl::TForm& form) {
    TLogForm& log = dynamic_cast<TLogForm&>(form);
    waitLoaded(log);
    EXPECT_EQ(log.LogMemo->Line(1), "two");
  });
  vcl::testing::Click(*f.LogBtn);
  EXPECT_EQ(answers.Seen().size(), 1u);
}

}  // namespace
}  // namespace testing
}  // namespace velcor
