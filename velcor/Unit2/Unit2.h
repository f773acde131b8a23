#pragma once
// The transaction log window: shows the newest 2 MiB of the terminal program's log,
// read and decoded by a lower-priority loader thread, and changes the log password.
#include <filesystem>
#include <memory>
#include <string>

#include "vcl/FontDialog.h"
#include "vcl/TextView.h"
#include "vcl/Thread.h"
#include "vcl/Vcl.h"

namespace velcor {

using vcl::TObject;
class TLogForm;

// What the loader may reach: the window while it lives. Read and cleared on the
// user-interface thread only.
struct LoaderLink {
  TLogForm* form = nullptr;
};

// Reads, transforms and cuts the log on its own thread; every change of the window is
// handed to the user-interface thread, where it is dropped once the window has gone.
class TMyThread : public vcl::TThread {
 public:
  explicit TMyThread(std::shared_ptr<LoaderLink> link);
  ~TMyThread() override;

  std::filesystem::path FileName;  // set before Start
  std::string Password;            // the offered password; empty: the file is plain

 protected:
  void Execute() override;

 private:
  std::shared_ptr<LoaderLink> link_;
};

class TLogForm : public vcl::TForm {
 public:
  explicit TLogForm(vcl::TComponent* owner);
  ~TLogForm() override;  // runs FormDestroy

  // --- Controls of the form design ---
  vcl::TPanel* Panel1 = nullptr;
  vcl::TTextView* LogMemo = nullptr;  // read-only, no copy command; hidden at start
  vcl::TPanel* Panel2 = nullptr;
  vcl::TButton* Button1 = nullptr;  // "Закрыть"
  vcl::TButton* Button2 = nullptr;  // "Смена пароля", enabled by a successful check
  vcl::TButton* Button3 = nullptr;  // "Выбрать шрифт"
  vcl::TFontDialog* FD = nullptr;   // fixed-pitch fonts only

  // --- Handlers bound by the form design ---
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void FormDestroy(TObject* Sender);

  // The offered password, set by the caller between creation and showing.
  std::string Password;
  // Set on the user-interface thread when the loader has run to its end.
  bool LoaderFinished = false;

  // Steps of the loader, run on the user-interface thread at its request.
  void ShowWaitingText();
  void ShowLog(std::string text);

 private:
  void CreateDesign();  // Unit2Design.cpp
  void StartLoading();
  bool ConvertLog();  // false when the file could not be read or written

  TMyThread* Loader = nullptr;  // frees itself once it has run
  bool loaderStarted_ = false;
  std::shared_ptr<LoaderLink> link_;
};

// Asks with a new password dialog; true, with the entry, when it is closed with OK. An
// empty prompt keeps the dialog's own.
bool askPassword(const std::string& prompt, std::string& entry);

// The main window's log command: asks for the password when one is set, then shows the
// log window modally and frees it.
void openLogWindow();

}  // namespace velcor
