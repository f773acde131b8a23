// The form design of the entry mode picker; it has no logic of its own.
#include "POSEntrySel/POSEntrySel.h"

#include <QFont>
#include <string>

namespace cashdrill {

namespace {

// Label, a run of blanks that lines the mode numbers up in the dialog's font, "(n)".
std::string Item(const char* label, int blanks, int mode) {
  return std::string(label) + std::string(blanks, ' ') + "(" + std::to_string(mode) + ")";
}

}  // namespace

TPOSEntrySelect::TPOSEntrySelect(vcl::TComponent* owner) : vcl::TForm(owner, "POSEntrySelect") {
  using namespace vcl;
  SetCaption("Выберите способ ввода карты");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetSystemMenu(false);
  SetClientSize(349, 209);
  SetPosition(TPosition::poMainFormCenter);

  RG = new TRadioGroup(this, "RG");
  RG->SetBounds(6, 2, 337, 164);
  RG->Items().Assign({
      Item("Способ ввода неопределен", 52, 0),
      Item("Ручной ввод", 78, 1),
      Item("Ввод карты через считыватель магнитной полосы", 13, 2),
      Item("Ввод карты через чиповый/магнитный считыватель", 10, 3),
      Item("Ввод EMV карты через считыватель магнитной полосы", 4, 4),
      Item("Ввод карты через чиповый считыватель", 30, 5),
      Item("Оплата наличными", 66, 6),
  });
  RG->SetItemIndex(3);
  // The blanks line the numbers up only in a narrow font at the dialog's width.
  QFont narrow = RG->Handle()->font();
  narrow.setPointSize(8);
  narrow.setStretch(QFont::Condensed);
  RG->Handle()->setFont(narrow);

  Button1 = new TButton(this, "Button1");
  Button1->SetCaption("OK");
  Button1->SetModalResult(mrOk);
  Button1->SetBounds(92, 174, 80, 28);
  Button2 = new TButton(this, "Button2");
  Button2->SetCaption("Cancel");
  Button2->SetModalResult(mrCancel);
  Button2->SetCancel(true);
  Button2->SetBounds(180, 174, 80, 28);
}

}  // namespace cashdrill
