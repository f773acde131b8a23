#pragma once
// The currency picker: three currencies with their ISO 4217 numeric codes.
#include "vcl/Vcl.h"

namespace cashdrill {

class TCurrencySelect : public vcl::TForm {
 public:
  explicit TCurrencySelect(vcl::TComponent* owner);

  vcl::TPanel* Spacer = nullptr;
  vcl::TRadioGroup* RG = nullptr;
  vcl::TButton* Button1 = nullptr;  // "OK"
  vcl::TButton* Button2 = nullptr;  // "Отмена"
};

}  // namespace cashdrill
