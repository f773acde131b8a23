// The form design of the import window.
#include "Unit3/Unit3.h"

namespace velcor {

// Fixed layout: the read-only memo fills the top 256 of 300 pixels and the close button sits
// centred below it, at x = (420 − 80) / 2 = 170.
TForm3::TForm3(vcl::TComponent* owner) : vcl::TForm(owner, "Form3") {
  SetCaption(" Импорт файлов данных");
  SetClientSize(420, 300);
  SetStayOnTop(true);
  SetPosition(vcl::TPosition::poMainFormCenter);

  Memo1 = new vcl::TMemo(this, "Memo1");
  Memo1->SetBounds(0, 0, 420, 256);
  Memo1->SetScrollBars(vcl::TScrollStyle::ssBoth);
  Memo1->SetWordWrap(false);
  Memo1->SetReadOnly(true);

  Button1 = new vcl::TButton(this, "Button1");
  Button1->SetCaption("Закрыть");
  Button1->SetBounds(170, 264, 80, 28);
  // As the cancel button it is also pressed by Escape, which hides the window.
  Button1->SetCancel(true);
  SetActiveControl(Button1);

  Button1->OnClick = [this](vcl::TObject* s) { Button1Click(s); };
}

}  // namespace velcor
