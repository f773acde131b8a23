// The form design of the terminal choice. The window can be resized: the radio group
// fills it above the button panel, whose buttons stay together at its right.
#include "SelTermUnit/SelTermUnit.h"

#include <QBoxLayout>
#include <QFont>

namespace velcor {

TSelTermForm::TSelTermForm(vcl::TComponent* owner) : vcl::TForm(owner, "SelTermForm") {
  SetCaption("Укажите требуемый идентификатор устройства");
  // Wide enough for the whole caption in the title bar.
  SetClientSize(440, 260);
  SetPosition(vcl::TPosition::poMainFormCenter);
  Handle()->setMinimumSize(300, 160);
  Handle()->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  Handle()->setWindowFlag(Qt::WindowMaximizeButtonHint, true);

  RG = new vcl::TRadioGroup(this, "RG");
  RG->SetColumns(3);
  QFont bold = RG->Handle()->font();
  bold.setBold(true);
  RG->Handle()->setFont(bold);

  Panel1 = new vcl::TPanel(this, "Panel1");
  Panel1->SetBevelOuter(vcl::TBevelCut::bvNone);
  Button1 = new vcl::TButton(Panel1, "Button1");
  Button1->SetCaption("OK");
  Button1->SetDefault(true);
  Button1->SetModalResult(vcl::mrOk);
  Button2 = new vcl::TButton(Panel1, "Button2");
  Button2->SetCaption("Отмена");
  Button2->SetCancel(true);
  Button2->SetModalResult(vcl::mrCancel);

  auto* buttons = new QHBoxLayout(Panel1->Client());
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->addStretch();
  for (vcl::TButton* b : {Button1, Button2}) {
    b->Handle()->setMinimumSize(88, 28);
    buttons->addWidget(b->Handle());
  }
  auto* column = new QVBoxLayout(Client());
  column->setContentsMargins(8, 8, 8, 8);
  column->addWidget(RG->Handle(), 1);
  column->addWidget(Panel1->Handle());
}

}  // namespace velcor
