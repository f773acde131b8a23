// The form design of the currency picker; it has no logic of its own.
#include "CurrencySel/CurrencySel.h"

#include <QFont>
#include <string>

namespace cashdrill {

// The caption reads "Select the operation currency"; the form is a fixed-size dialog centred on
// the main form.
TCurrencySelect::TCurrencySelect(vcl::TComponent* owner) : vcl::TForm(owner, "CurrencySelect") {
  using namespace vcl;
  SetCaption(" Выберите валюту операции");
  SetBorderStyle(TFormBorderStyle::bsDialog);
  SetClientSize(244, 206);
  SetPosition(TPosition::poMainFormCenter);

  // An empty, borderless strip 12 pixels high fills the top, so the radio group starts at y = 12
  // below it.
  Spacer = new TPanel(this, "Spacer");
  Spacer->SetBevelOuter(TBevelCut::bvNone);
  Spacer->SetBounds(0, 0, 244, 12);
  RG = new TRadioGroup(this, "RG");
  RG->SetCaption("  Валюты  ");
  RG->SetBounds(10, 12, 224, 146);
  // The font is taken from the group's underlying Qt widget, made bold and set back, changing only
  // this group.
  QFont bold = RG->Handle()->font();
  bold.setBold(true);
  RG->Handle()->setFont(bold);
  // Each item ends with its ISO 4217 numeric code in parentheses.
  RG->Items().Assign({
      "Рубль" + std::string(15, ' ') + "( 643 )",
      "Доллар" + std::string(12, ' ') + "( 840 )",
      "Евро" + std::string(16, ' ') + "( 978 )",
  });
  // The first item (643) starts selected, so the dialog never opens with no choice.
  RG->SetItemIndex(0);

  Button1 = new TButton(this, "Button1");
  Button1->SetCaption("OK");
  // Pressing either button ends the modal dialog with its result, mrOk here and mrCancel for
  // Button2.
  Button1->SetModalResult(mrOk);
  Button1->SetDefault(true);
  Button1->SetBounds(36, 168, 80, 28);
  Button2 = new TButton(this, "Button2");
  Button2->SetCaption("Отмена");
  Button2->SetModalResult(mrCancel);
  Button2->SetCancel(true);
  Button2->SetBounds(128, 168, 80, 28);
}

}  // namespace cashdrill
