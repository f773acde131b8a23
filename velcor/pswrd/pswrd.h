#pragma once
// The password dialog of the log viewer. It has no code of its own: the caller sets the
// prompt (Label1), shows it modally and reads the entry (Edit1).
#include "vcl/Vcl.h"

namespace velcor {

class TPwdForm : public vcl::TForm {
 public:
  explicit TPwdForm(vcl::TComponent* owner);

  // --- Controls of the form design ---
  vcl::TLabel* Image1 = nullptr;  // the padlock picture
  vcl::TLabel* Label1 = nullptr;  // the prompt, "Введите пароль:" by default
  vcl::TEdit* Edit1 = nullptr;    // at most 16 characters, each shown as '*'
  vcl::TButton* Button1 = nullptr;  // "OK", the default button
  vcl::TButton* Button2 = nullptr;  // "Отмена"
};

}  // namespace velcor
