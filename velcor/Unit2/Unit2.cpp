#include "Unit2/Unit2.h"

#include <QAbstractScrollArea>

#include "host/files.h"
#include "logview/LogFile.h"
#include "logview/LogPassword.h"
#include "pswrd/pswrd.h"

namespace velcor {
namespace {

constexpr unsigned kErrorBox = vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_TOPMOST;
// The window stays on top; so must its messages, or they could open behind it.
constexpr unsigned kMessageBox = vcl::MB_OK | vcl::MB_TOPMOST;

void wrongPassword() { vcl::MessageBox("Неверный пароль", " Ошибка", kErrorBox); }

std::string waitingText() {
  std::string text;
  for (int i = 0; i < 12; ++i) text += " \n";
  return text + "                   Пожалуйста, подождите пока загружается лог файл ...";
}

}  // namespace

// ---- TMyThread

TMyThread::TMyThread(std::shared_ptr<LoaderLink> link) : vcl::TThread(true), link_(std::move(link)) {
  SetPriority(vcl::TThreadPriority::tpLower);
  SetFreeOnTerminate(true);
  OnTerminate = [link = link_](TObject*) {
    if (link->form) link->form->LoaderFinished = true;
  };
}

TMyThread::~TMyThread() {
  Terminate();
  WaitFor();
}

void TMyThread::Execute() {
  vcl::Queue([link = link_] {
    if (link->form) link->form->ShowWaitingText();
  });
  // Reading first and changing the view once afterwards keeps the waiting text on the
  // screen until the log replaces it, and in place when the file cannot be read.
  std::optional<std::string> text = logfile::loadText(FileName, !Password.empty(), [this] { return Terminated(); });
  if (!text || Terminated()) return;
  auto shown = std::make_shared<std::string>(std::move(*text));
  vcl::Queue([link = link_, shown] {
    if (link->form) link->form->ShowLog(std::move(*shown));
  });
}

// ---- TLogForm

void TLogForm::FormCreate(TObject*) {
  Password.clear();
  link_ = std::make_shared<LoaderLink>(LoaderLink{this});
  Loader = new TMyThread(link_);
  LoaderFinished = false;
}

void TLogForm::FormShow(TObject*) {
  if (!logpassword::samePassword(logpassword::unhidePassword(logpassword::stored()), Password)) {
    wrongPassword();
    return;
  }
  Button2->SetEnabled(true);
  LogMemo->SetVisible(true);
  StartLoading();
}

void TLogForm::StartLoading() {
  LogMemo->BeginUpdate();
  LogMemo->Clear();
  LogMemo->EndUpdate();
  const std::filesystem::path path = logfile::logPath();
  if (!host::fileExists(path)) {
    vcl::MessageBox("Лог файл не существует.", " Сообщение", kMessageBox);
    return;
  }
  if (!Loader || loaderStarted_) return;
  loaderStarted_ = true;
  Loader->FileName = path;
  Loader->Password = Password;
  Loader->Start();
}

void TLogForm::ShowWaitingText() {
  LogMemo->SetText(waitingText());
  LogMemo->Widget()->viewport()->repaint();
}

void TLogForm::ShowLog(std::string text) {
  LogMemo->BeginUpdate();
  LogMemo->Clear();
  LogMemo->SetText(std::move(text));
  LogMemo->EndUpdate();
  LogMemo->SetSelStart(2000000000);
  LogMemo->SetSelLength(1);
}

void TLogForm::Button3Click(TObject*) {
  FD->SetFont(LogMemo->Font());
  FD->SetColor(LogMemo->FontColor());
  if (!FD->Execute()) return;
  LogMemo->SetFont(FD->Font());
  LogMemo->SetFontColor(FD->Color());
}

bool TLogForm::ConvertLog() {
  const std::filesystem::path path = logfile::logPath();
  if (!host::fileExists(path)) return true;
  LogMemo->SetVisible(false);
  vcl::ProcessMessages();
  bool ok = true;
  try {
    logfile::convert(path);
  } catch (const host::FileError&) {
    ok = false;
  }
  LogMemo->SetVisible(true);
  vcl::ProcessMessages();
  return ok;
}

void TLogForm::Button2Click(TObject*) {
  const std::string stored = logpassword::stored();
  std::string oldPassword;
  if (!stored.empty()) {
    std::string entry;
    if (!askPassword("Введите старый пароль:", entry)) return;
    oldPassword = logpassword::unhidePassword(stored);
    if (!logpassword::samePassword(entry, oldPassword)) {
      wrongPassword();
      Close();
      return;
    }
  }
  std::string newPassword;
  if (!askPassword("Введите новый пароль:", newPassword)) return;
  if (logpassword::samePassword(newPassword, oldPassword)) {
    vcl::MessageBox("Пароль не изменился!", " Сообщение", kMessageBox);
    return;
  }
  const std::string hidden = logpassword::hidePassword(newPassword);
  // The transform does not depend on the password: a log kept under one password is
  // already in the form another one expects, and converting it again would spoil it.
  const bool convert = oldPassword.empty() != newPassword.empty();
  const auto failed = [] {
    vcl::MessageBox("Произошла ошибка при попытке смены пароля. Пароль не был изменен.", " Ошибка", kErrorBox);
  };
  if (convert && !ConvertLog()) return failed();
  try {
    logpassword::store(hidden);
  } catch (const host::FileError&) {
    // The log must stay in the form the stored password expects.
    if (convert) ConvertLog();
    return failed();
  }
  vcl::MessageBox("Пароль был успешно изменен!", " Сообщение", kMessageBox);
}

void TLogForm::FormDestroy(TObject*) {
  if (!Loader || LoaderFinished) return;  // a finished loader has freed itself
  if (!loaderStarted_) {
    delete Loader;  // never started: it goes with the window
  } else {
    // It frees itself once its end reaches the event loop; by then nothing it asks for
    // reaches this window.
    link_->form = nullptr;
    Loader->Terminate();
    Loader->WaitFor();
  }
  Loader = nullptr;
}

TLogForm::~TLogForm() {
  if (link_) link_->form = nullptr;
  FormDestroy(this);
}

// ---- The log command

bool askPassword(const std::string& prompt, std::string& entry) {
  TPwdForm form(nullptr);
  if (!prompt.empty()) form.Label1->SetCaption(prompt);
  if (form.ShowModal() != vcl::mrOk) return false;
  entry = form.Edit1->Text();
  return true;
}

void openLogWindow() {
  std::string offered;
  if (!logpassword::stored().empty() && !askPassword({}, offered)) return;
  TLogForm form(nullptr);
  form.DoCreate();
  form.Password = offered;
  form.ShowModal();
}

}  // namespace velcor
