#pragma once
// The choice of one terminal identifier among those a parameter database offers. The
// import fills the radio group and reads its selection; the window has no code.
#include "vcl/Vcl.h"

namespace velcor {

class TSelTermForm : public vcl::TForm {
 public:
  explicit TSelTermForm(vcl::TComponent* owner);

  vcl::TRadioGroup* RG = nullptr;
  vcl::TPanel* Panel1 = nullptr;
  vcl::TButton* Button1 = nullptr;  // "OK", the default button
  vcl::TButton* Button2 = nullptr;  // "Отмена", also Escape
};

}  // namespace velcor
