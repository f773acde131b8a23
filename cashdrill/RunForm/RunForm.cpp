#include "RunForm/RunForm.h"

#include <string>

namespace cashdrill {

void TExecForm::ShowSeconds() { TimeLabel->SetCaption(std::to_string(SecondsLeft) + " сек)"); }

void TExecForm::FormCreate(TObject*) { SecondsLeft = 0; }

void TExecForm::FormShow(TObject*) {
  ShowSeconds();
  PB->SetRange(0, SecondsLeft);
  PB->SetPosition(0);
  Timer1->SetEnabled(true);
  SetModalResult(vcl::mrNone);
}

void TExecForm::Timer1Timer(TObject*) {
  Timer1->SetEnabled(false);
  --SecondsLeft;
  if (SecondsLeft > 0) {
    ShowSeconds();
    PB->SetPosition(PB->Position() + 1);
    Timer1->SetEnabled(true);
  } else {
    // Only the dialog goes: the exchange keeps waiting with its own time limit.
    Hide();
  }
}

void TExecForm::FormHide(TObject*) {
  Timer1->SetEnabled(false);
  --SecondsLeft;
  PB->SetPosition(0);
}

void TExecForm::BitBtn1Click(TObject*) {
  // The button's modal result already stands on the form; the countdown freezes and
  // the dialog stays until the exchange returns.
  Timer1->SetEnabled(false);
  SetModalResult(vcl::mrCancel);
}

}  // namespace cashdrill
