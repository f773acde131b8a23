#pragma once
// The import window: lists what the parameter import brings in. Modeless, on top,
// and kept open after the import until the user closes it.
#include "vcl/Vcl.h"

namespace velcor {

class TForm3 : public vcl::TForm {
 public:
  explicit TForm3(vcl::TComponent* owner);  // the design, Unit3Design.cpp

  vcl::TMemo* Memo1 = nullptr;
  vcl::TButton* Button1 = nullptr;  // "Закрыть", also Escape

  void Button1Click(vcl::TObject* Sender);
};

}  // namespace velcor
