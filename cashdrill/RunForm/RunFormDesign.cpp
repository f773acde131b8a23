// The form design of the progress dialog.
#include <QFont>

#include "RunForm/RunForm.h"

namespace cashdrill {

namespace {

void SetBold(vcl::TControl& control) {
  QFont font = control.Handle()->font();
  font.setBold(true);
  control.Handle()->setFont(font);
}

}  // namespace

TExecForm::TExecForm(vcl::TComponent* owner) : TForm(owner, "ExecForm") {
  SetCaption(" Идет выполнение транзакции");
  SetClientSize(355, 125);
  SetPosition(vcl::TPosition::poMainFormCenter);
  SetStayOnTop(true);
  SetSystemMenu(false);  // no title-bar buttons: "Отменить" is the way out

  Label1 = new vcl::TLabel(this, "Label1");
  SetBold(*Label1);
  Label1->SetCaption("Пожалуйста, ждите ( осталось не более ");
  Label1->SetBounds(16, 16, Label1->Width(), Label1->Height());
  // Right after the fixed text, so that the two read as one line.
  TimeLabel = new vcl::TLabel(this, "TimeLabel");
  SetBold(*TimeLabel);
  TimeLabel->SetCaption("0 сек)");
  TimeLabel->SetBounds(Label1->Left() + Label1->Width(), 16, TimeLabel->Width(), TimeLabel->Height());

  PB = new vcl::TProgressBar(this, "PB");
  PB->SetBounds(16, 44, 323, 17);

  BitBtn1 = new vcl::TBitBtn(this, "BitBtn1");
  BitBtn1->SetKind(vcl::TBitBtnKind::bkCancel);  // Esc, mrCancel
  BitBtn1->SetCaption("Отменить");
  BitBtn1->SetBounds(128, 80, 100, 30);

  Timer1 = new vcl::TTimer(this, "Timer1");
  Timer1->SetEnabled(false);
  Timer1->SetInterval(1000);

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnHide = [this](TObject* sender) { FormHide(sender); };
  Timer1->OnTimer = [this](TObject* sender) { Timer1Timer(sender); };
  BitBtn1->OnClick = [this](TObject* sender) { BitBtn1Click(sender); };
}

}  // namespace cashdrill
