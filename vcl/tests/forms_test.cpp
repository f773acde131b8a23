// Forms, modal windows, message boxes, the standard error box, screenshots.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vcl/testing/Harness.h"

namespace vcl {
namespace {

namespace t = vcl::testing;

// A small dialog: an edit, OK (Default, mrOk) and Cancel (Cancel, mrCancel).
class Dialog : public TForm {
 public:
  // The Reader combo box is editable, while Port uses the default style that the Enter test calls
  // a drop-down list.
  explicit Dialog(TComponent* owner) : TForm(owner, "AskForm") {
    SetCaption("Ask");
    SetClientSize(240, 130);
    Value = new TEdit(this, "Value");
    Value->SetBounds(10, 10, 220, 24);
    Reader = new TComboBox(this, "Reader", TComboBoxStyle::csDropDown);
    Reader->SetBounds(10, 96, 100, 24);
    Reader->Items().Assign({"A", "B"});
    Port = new TComboBox(this, "Port");
    Port->SetBounds(120, 96, 50, 24);
    Port->Items().Assign({"COM1", "COM2"});
    Spin = new TSpinEdit(this, "Spin");
    Spin->SetBounds(180, 96, 50, 24);
    Check = new TCheckBox(this, "Check");
    Check->SetBounds(10, 36, 100, 20);
    OkBtn = new TButton(this, "OkBtn");
    OkBtn->SetBounds(70, 60, 75, 26);
    OkBtn->SetCaption("OK");
    OkBtn->SetDefault(true);
    OkBtn->SetModalResult(mrOk);
    CancelBtn = new TButton(this, "CancelBtn");
    CancelBtn->SetBounds(155, 60, 75, 26);
    CancelBtn->SetCaption("Cancel");
    CancelBtn->SetCancel(true);
    CancelBtn->SetModalResult(mrCancel);
    // Value becomes the focused control when the form shows, as the modeless close test checks.
    SetActiveControl(Value);
  }
  TEdit* Value;
  TComboBox* Reader;
  TComboBox* Port;
  TSpinEdit* Spin;
  TCheckBox* Check;
  TButton* OkBtn;
  TButton* CancelBtn;
};

TEST(Forms, ShowModalReturnsTheModalResultOfTheButtonPressed) {
  Dialog dialog(nullptr);
  t::ModalAnswers answers;
  // The action runs while the form is modal and visible; the OK click gives mrOk, which is also
  // recorded as the answer.
  answers.AnswerForm([](TForm& form) {
    EXPECT_TRUE(form.Modal());
    EXPECT_TRUE(form.Handle()->isVisible());
    t::Type(t::Find<TEdit>(form, "Value"), "42");
    t::Click(t::Find<TButton>(form, "OkBtn"));
  });
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(dialog.Value->Text(), "42");
  EXPECT_FALSE(dialog.Handle()->isVisible());
  ASSERT_EQ(answers.Seen().size(), 1u);
  EXPECT_FALSE(answers.Seen()[0].messageBox);
  EXPECT_EQ(answers.Seen()[0].name, "AskForm");
  EXPECT_EQ(answers.Seen()[0].caption, "Ask");
  EXPECT_EQ(answers.Seen()[0].answer, mrOk);
}

TEST(Forms, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  struct Case {
    const char* name;
    TWinControl* (*target)(Dialog&);
    Qt::Key key;
    TModalResult expected;
  };
  const Case cases[] = {
      {"Enter in an edit", [](Dialog& d) -> TWinControl* { return d.Value; }, Qt::Key_Return, mrOk},
      {"Enter in an editable combo box", [](Dialog& d) -> TWinControl* { return d.Reader; }, Qt::Key_Return, mrOk},
      {"Enter in a drop-down list", [](Dialog& d) -> TWinControl* { return d.Port; }, Qt::Key_Enter, mrOk},
      {"Enter in a spin edit", [](Dialog& d) -> TWinControl* { return d.Spin; }, Qt::Key_Return, mrOk},
      {"Enter on a check box", [](Dialog& d) -> TWinControl* { return d.Check; }, Qt::Key_Return, mrOk},
      {"Escape", [](Dialog& d) -> TWinControl* { return d.Value; }, Qt::Key_Escape, mrCancel},
      {"Enter on a focused button presses that one", [](Dialog& d) -> TWinControl* { return d.CancelBtn; },
       Qt::Key_Return, mrCancel},
  };
  // Each case builds a fresh Dialog and ModalAnswers and sends one key to one control. mrOk cases
  // must fire OkBtn's OnClick exactly once, and the others never.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dialog dialog(nullptr);
    int okClicks = 0;
    int changes = 0;
    dialog.OkBtn->OnClick = [&](TObject*) { ++okClicks; };
    // The counters start before Reader's SetText, so the change expectation covers that call as
    // well as the key.
    dialog.Reader->OnChange = dialog.Port->OnChange = [&](TObject*) { ++changes; };
    dialog.Reader->SetText("B");
    t::ModalAnswers answers;
    answers.AnswerForm([&](TForm&) { t::Key(*c.target(dialog), c.key); });
    EXPECT_EQ(dialog.ShowModal(), c.expected);
    EXPECT_EQ(okClicks, c.expected == mrOk ? 1 : 0);
    EXPECT_EQ(changes, 0);
    // Check stays unchecked, so Enter on a check box only presses the default button.
    EXPECT_FALSE(dialog.Check->Checked());
  }
}

TEST(Forms, CloseQueryCanKeepAModalFormOpen) {
  Dialog dialog(nullptr);
  bool allow = false;
  int asked = 0;
  dialog.OnCloseQuery = [&](TObject*, bool& canClose) {
    ++asked;
    canClose = allow;
  };
  t::ModalAnswers answers;
  answers.AnswerForm([&](TForm& form) {
    // OnCloseQuery refuses this first close. The check of the refusal is deferred with a zero
    // timer until the modal loop is running.
    t::Click(*dialog.OkBtn);  // refused once the loop has turned
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(form.Modal());
      EXPECT_TRUE(form.Handle()->isVisible());
      EXPECT_EQ(form.ModalResult(), mrNone);
      allow = true;
      form.Handle()->close();  // the close box
    });
  });
  EXPECT_EQ(dialog.ShowModal(), mrCancel);
  // asked reaches 2: once for the refused OK and once for the close box, which ends with mrCancel.
  EXPECT_EQ(asked, 2);
}

TEST(Forms, CloseBoxOfAModelessFormAsksAndHides) {
  Dialog dialog(nullptr);
  std::vector<std::string> events;
  dialog.OnShow = [&](TObject*) { events.push_back("show"); };
  dialog.OnCloseQuery = [&](TObject*, bool&) { events.push_back("query"); };
  dialog.OnClose = [&](TObject*, TCloseAction& action) {
    events.push_back("close");
    EXPECT_EQ(action, TCloseAction::caHide);
  };
  t::ShowForm(dialog);
  EXPECT_TRUE(dialog.Value->Focused());  // the active control
  dialog.Handle()->close();
  EXPECT_FALSE(dialog.Handle()->isVisible());
  // A modeless close fires OnShow, OnCloseQuery and OnClose in that order, with caHide as the
  // default action.
  EXPECT_EQ(events, (std::vector<std::string>{"show", "query", "close"}));
}

TEST(Forms, OnHideFiresOnceWhenAShownFormIsHidden) {
  Dialog dialog(nullptr);
  int hides = 0;
  dialog.OnHide = [&](TObject*) { ++hides; };
  // Hiding a form that was never shown fires nothing, and a second Hide fires nothing more; Close
  // of a shown form fires OnHide again.
  dialog.Hide();  // never shown
  EXPECT_EQ(hides, 0);
  t::ShowForm(dialog);
  dialog.Hide();
  dialog.Hide();
  EXPECT_EQ(hides, 1);
  t::ShowForm(dialog);
  dialog.Close();
  EXPECT_EQ(hides, 2);
}

TEST(Forms, BitBtnKindsSetResultsAndCloseCloses) {
  TForm form(nullptr, "Form");
  auto* ok = new TBitBtn(&form, "OkBtn");
  ok->SetBounds(10, 10, 80, 26);
  ok->SetKind(TBitBtnKind::bkOK);
  auto* close = new TBitBtn(&form, "CloseBtn");
  close->SetBounds(100, 10, 80, 26);
  close->SetKind(TBitBtnKind::bkClose);
  close->SetCaption("Закрыть");
  int closeClicks = 0;
  close->OnClick = [&](TObject*) { ++closeClicks; };
  // bkOK makes the button the default, and a caption set after SetKind is kept.
  EXPECT_TRUE(ok->Default());
  EXPECT_EQ(close->Caption(), "Закрыть");

  t::ModalAnswers answers;
  answers.AnswerForm([&](TForm& f) {
    t::Key(*close, Qt::Key_Escape);  // no Cancel button: nothing happens
    EXPECT_EQ(f.ModalResult(), mrNone);
    t::Key(*ok, Qt::Key_Return);
  });
  // Two answers are queued for the two ShowModal calls that follow, in the same order.
  answers.AnswerForm([&](TForm&) { t::Click(*close); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  t::ShowForm(form);
  t::Click(*close);
  EXPECT_FALSE(form.Handle()->isVisible());
  EXPECT_EQ(closeClicks, 0);
}

TEST(Forms, FormIsFixedCentredAndOptionallyOnTop) {
  TForm form(nullptr, "Form1");
  form.SetClientSize(497, 629);
  form.SetStayOnTop(true);
  t::ShowForm(form);
  EXPECT_EQ(form.ClientWidth(), 497);
  EXPECT_EQ(form.ClientHeight(), 629);
  // Equal minimum and maximum sizes keep the form fixed.
  EXPECT_EQ(form.Handle()->minimumSize(), form.Handle()->maximumSize());
  const Qt::WindowFlags flags = form.Handle()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  const QRect screen = form.Handle()->screen()->availableGeometry();
  // The form must be centred horizontally on the screen's available area within 2 pixels.
  EXPECT_LE(std::abs(form.Handle()->frameGeometry().center().x() - screen.center().x()), 2);
}

TEST(MessageBoxes, ReturnThePressedButtonAndAreRecordedAsShown) {
  struct Case {
    unsigned flags;
    int press;
    TMsgIcon icon;
    std::vector<int> buttons;
    int defaultButton;
    bool topmost;
  };
  // Each row gives the flags, the button to press, and the expected icon, button order, default
  // button and topmost setting. For example, MB_YESNO with MB_DEFBUTTON2 gives IDYES, IDNO with
  // IDNO as the default.
  const Case cases[] = {
      {MB_OK | MB_ICONERROR | MB_TOPMOST, IDOK, TMsgIcon::Error, {IDOK}, IDOK, true},
      {MB_YESNOCANCEL | MB_ICONWARNING | MB_TOPMOST, IDNO, TMsgIcon::Warning, {IDYES, IDNO, IDCANCEL}, IDYES, true},
      {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDYES, TMsgIcon::Question, {IDYES, IDNO}, IDNO, false},
      {MB_OKCANCEL | MB_ICONINFORMATION, IDCANCEL, TMsgIcon::Information, {IDOK, IDCANCEL}, IDOK, false},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDRETRY, TMsgIcon::None, {IDABORT, IDRETRY, IDIGNORE}, IDIGNORE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    // A fresh ModalAnswers per case keeps only this box in Seen.
    t::ModalAnswers answers;
    answers.PressButton(c.press);
    EXPECT_EQ(MessageBox("Были сделаны изменения в настройках.\r\rСохранить изменения ?", "  Подтверждение", c.flags),
              c.press);
    ASSERT_EQ(answers.Seen().size(), 1u);
    const t::ModalRecord& seen = answers.Seen()[0];
    EXPECT_TRUE(seen.messageBox);
    EXPECT_EQ(seen.caption, "  Подтверждение");
    // The text keeps its "\r\r", and the caption keeps its leading spaces.
    EXPECT_EQ(seen.text, "Были сделаны изменения в настройках.\r\rСохранить изменения ?");
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttons, c.buttons);
    EXPECT_EQ(seen.defaultButton, c.defaultButton);
    EXPECT_EQ(seen.topmost, c.topmost);
    EXPECT_EQ(seen.answer, c.press);
  }
}

TEST(MessageBoxes, AnswersAreTakenInTheOrderWindowsOpen) {
  Dialog dialog(nullptr);
  dialog.OkBtn->OnClick = [](TObject*) { MessageBox("Saved", "Info", MB_OK); };
  t::ModalAnswers answers;
  // The OK click opens a message box while the form's action is still running. The second queued
  // answer takes it, and it is recorded after the form, whose record was stored before the action
  // ran.
  answers.AnswerForm([&](TForm&) { t::Click(*dialog.OkBtn); });
  answers.PressButton(IDOK);
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  ASSERT_EQ(answers.Seen().size(), 2u);
  EXPECT_EQ(answers.Seen()[1].text, "Saved");
}

TEST(MessageBoxes, AnUnansweredBoxFailsTheTestInsteadOfHanging) {
  // The unexpected box is dismissed with its escape button, so a YESNOCANCEL box returns IDCANCEL.
  EXPECT_NONFATAL_FAILURE(
      {
        t::ModalAnswers answers;
        EXPECT_EQ(MessageBox("text", "Surprise", MB_YESNOCANCEL), IDCANCEL);
      },
      "unexpected message box \"Surprise\"");
  // This failure comes from the destructor at the end of the block, because the queued answer was
  // never used.
  EXPECT_NONFATAL_FAILURE(
      {
        t::ModalAnswers answers;
        answers.PressButton(IDOK);
      },
      "never used");
}

TEST(MessageBoxes, InputQueryReturnsTheTypedValue) {
  std::string value = "old";
  t::ModalAnswers answers;
  // The first query is answered by typing and pressing Return; the second is cancelled and leaves
  // value unchanged.
  answers.AnswerForm([](TForm& form) {
    TEdit& edit = t::Find<TEdit>(form, "Value");
    EXPECT_EQ(edit.SelLength(), 3);  // the old value is selected, typing replaces it
    t::Type(edit, "new");
    t::Key(edit, Qt::Key_Return);
  });
  answers.AnswerForm({}, mrCancel);
  EXPECT_TRUE(InputQuery("Пароль", "Введите пароль:", value));
  EXPECT_EQ(value, "new");
  EXPECT_FALSE(InputQuery("Пароль", "Введите пароль:", value));
  EXPECT_EQ(value, "new");
  EXPECT_EQ(answers.Seen()[0].caption, "Пароль");
}

// Exceptions leaving handlers: the standard error box, and the program goes on.
class ErrorBoxTest : public ::testing::Test {
 protected:
  // An error box has the application title as its caption, the Error icon, and one OK button.
  void ExpectErrorBox(const t::ModalRecord& seen, const std::string& text) {
    EXPECT_TRUE(seen.messageBox);
    EXPECT_EQ(seen.caption, Application->Title());
    EXPECT_EQ(seen.text, text);
    EXPECT_EQ(seen.icon, TMsgIcon::Error);
    EXPECT_EQ(seen.buttons, std::vector<int>{IDOK});
  }
  // Each test in this fixture has its own answers, and they are checked when the fixture is
  // destroyed.
  t::ModalAnswers answers;
};

TEST_F(ErrorBoxTest, ThrowingUserEventHandlerShowsTheBoxAndTheProgramGoesOn) {
  TForm form(nullptr, "Form");
  auto* edit = new TEdit(&form, "Edit1");
  auto* check = new TCheckBox(&form, "Check");
  check->SetBounds(10, 40, 100, 20);
  edit->OnChange = [&](TObject*) {
    if (edit->Text() == "b") throw std::runtime_error("'b' is not a valid integer value");
  };
  check->OnClick = [](TObject*) { throw std::runtime_error("no click today"); };
  t::ShowForm(form);
  // One OK answer is queued for each of the two error boxes expected.
  answers.PressButton(IDOK);
  answers.PressButton(IDOK);
  t::Type(*edit, "b");
  t::Click(*check);
  t::Key(*edit, Qt::Key_End);
  t::Type(*edit, "c");
  // After the two errors, typing still works and the check box stays checked, which shows the
  // program goes on.
  EXPECT_EQ(edit->Text(), "bc");
  EXPECT_TRUE(check->Checked());
  ASSERT_EQ(answers.Seen().size(), 2u);
  ExpectErrorBox(answers.Seen()[0], "'b' is not a valid integer value");
  ExpectErrorBox(answers.Seen()[1], "no click today");
}

TEST_F(ErrorBoxTest, ExceptionFromANestedChangeEndsTheOuterHandlerToo) {
  TForm form(nullptr, "Form");
  auto* first = new TEdit(&form, "First");
  auto* second = new TEdit(&form, "Second");
  second->OnChange = [](TObject*) { throw std::runtime_error("nested"); };
  bool outerFinished = false;
  first->OnChange = [&](TObject*) {
    // This SetText throws from inside the outer handler, so the rest of the outer handler never
    // runs.
    second->SetText("x");
    outerFinished = true;
  };
  t::ShowForm(form);
  answers.PressButton(IDOK);
  t::Type(*first, "1");
  EXPECT_FALSE(outerFinished);
  ASSERT_EQ(answers.Seen().size(), 1u);
  ExpectErrorBox(answers.Seen()[0], "nested");
  // Changes from code outside any handler leave the exception to their caller.
  EXPECT_THROW(second->SetText("y"), std::runtime_error);
}

TEST_F(ErrorBoxTest, ThrowingOnCreateLeavesTheFormWithTheStateReachedSoFar) {
  struct Form1 : TForm {
    explicit Form1(TComponent* owner) : TForm(owner, "Form1") {
      Field = new TEdit(this, "Field");
      OnCreate = [this](TObject*) {
        Field->SetText("step 1");
        throw std::runtime_error("Cannot create file \"/missing/default.ini\".");
      };
    }
    TEdit* Field;
  };
  answers.PressButton(IDOK);
  // OnCreate sets the field and then throws. CreateForm shows the error box and still returns the
  // form in that state.
  Form1* form = Application->CreateForm<Form1>();
  EXPECT_EQ(form->Field->Text(), "step 1");
  ExpectErrorBox(answers.Seen().at(0), "Cannot create file \"/missing/default.ini\".");
  delete form;
}

TEST(Application, ProcessMessagesRunsPendingEventsAndTimers) {
  bool ran = false;
  // A zero timer runs during ProcessMessages.
  QTimer::singleShot(0, [&] { ran = true; });
  ProcessMessages();
  EXPECT_TRUE(ran);
}

TEST(Application, WorkerThreadsHandWorkToTheUserInterfaceThread) {
  TForm form(nullptr, "Form");
  auto* edit = new TEdit(&form, "Progress");
  std::vector<std::string> seen;
  edit->OnChange = [&](TObject*) {
    EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
    seen.push_back(edit->Text());
  };
  QEventLoop loop;
  bool rethrown = false;
  std::thread worker([&] {
    // Synchronize runs on the user interface thread and rethrows the exception in the worker.
    // Queue only posts work, and the quit is queued last, so both changes are seen before the loop
    // ends.
    Synchronize([&] { edit->SetText("50%"); });
    try {
      Synchronize([] { throw std::runtime_error("read error"); });
    } catch (const std::runtime_error&) {
      rethrown = true;
    }
    Queue([&] { edit->SetText("100%"); });
    Queue([&] { loop.quit(); });
  });
  loop.exec();
  worker.join();
  EXPECT_TRUE(rethrown);
  // The throwing call changed nothing, so only the two texts appear.
  EXPECT_EQ(seen, (std::vector<std::string>{"50%", "100%"}));
}

TEST(Application, RunShowsTheMainFormUntilItCloses) {
  struct Main : TForm {
    explicit Main(TComponent* owner) : TForm(owner, "MainForm") {}
  };
  ASSERT_EQ(Application->MainForm(), nullptr);
  Main* form = Application->CreateForm<Main>();
  Dialog* dialog = Application->CreateForm<Dialog>();
  t::ModalAnswers answers;
  // The answers are queued in the order of the MessageBox and ShowModal calls inside the timer.
  answers.PressButton(IDOK);
  answers.AnswerForm({}, mrOk);
  QTimer::singleShot(0, [&] {
    EXPECT_TRUE(form->Visible());
    // The main form is hidden and shown again around the modal windows, and Run keeps going until
    // the later Close.
    form->Hide();  // windows coming and going leave the loop running
    MessageBox("Done", "Info", MB_OK);
    dialog->ShowModal();
    form->Show();
    QTimer::singleShot(0, [&] { form->Close(); });
  });
  EXPECT_EQ(Application->Run(), 0);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_EQ(answers.Seen().size(), 2u);
  delete dialog;
  delete form;
}

TEST(Application, ClosingTheMainFormTerminates) {
  struct Main : TForm {
    explicit Main(TComponent* owner) : TForm(owner, "MainForm") {}
  };
  ASSERT_EQ(Application->MainForm(), nullptr);
  Main* form = Application->CreateForm<Main>();
  EXPECT_EQ(Application->MainForm(), form);
  t::ShowForm(*form);
  // Closing the main form sets Terminated even without Run.
  form->Close();
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(form->Handle()->isVisible());
  delete form;
  // Deleting the form clears MainForm, which the other Application tests require to be null when
  // they start.
  EXPECT_EQ(Application->MainForm(), nullptr);
}

TEST(Application, DialogsCanBeCentredOnTheMainForm) {
  struct Main : TForm {
    explicit Main(TComponent* owner) : TForm(owner, "MainForm") { SetClientSize(500, 400); }
  };
  ASSERT_EQ(Application->MainForm(), nullptr);
  Main* form = Application->CreateForm<Main>();
  Dialog dialog(nullptr);
  dialog.SetPosition(TPosition::poMainFormCenter);
  const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
  // The window frame is only known once the window is shown, so a centre may be off
  // by its width.
  auto offCentre = [&](const QPoint& centre) {
    return (dialog.Handle()->frameGeometry().center() - centre).manhattanLength();
  };

  // With the main form hidden, the dialog is centred on the screen within 8 pixels.
  t::ShowForm(dialog);  // the main form is hidden: the screen's centre
  EXPECT_LE(offCentre(screenCentre), 8);
  dialog.Hide();

  t::ShowForm(*form);
  form->Handle()->move(30, 20);
  t::ShowForm(dialog);
  EXPECT_LE(offCentre(form->Handle()->frameGeometry().center()), 8);
  // After the main form moves to (30, 20), the dialog centres on it and lands more than 100 pixels
  // from the screen's centre.
  EXPECT_GT(offCentre(screenCentre), 100);
  dialog.Hide();
  delete form;
}

TEST(Screenshots, SaveAPngOfTheForm) {
  Dialog dialog(nullptr);
  dialog.Value->SetText("screenshot");
  t::ShowForm(dialog);
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "vcl_dialog.png";
  std::filesystem::remove(file);
  ASSERT_TRUE(SaveScreenshot(dialog, file));
  QImage image(QString::fromStdString(file.string()), "PNG");
  ASSERT_FALSE(image.isNull());
  // The image is the client area scaled by the device pixel ratio.
  EXPECT_EQ(image.width(), dialog.ClientWidth() * image.devicePixelRatio());
  EXPECT_EQ(image.height(), dialog.ClientHeight() * image.devicePixelRatio());
  // A pixel of the form's background must differ from one inside the edit, so the screenshot shows
  // the controls.
  EXPECT_NE(image.pixel(5, 5), image.pixel(dialog.Value->Left() + 3, dialog.Value->Top() + 12));
}

}  // namespace
}  // namespace vcl
