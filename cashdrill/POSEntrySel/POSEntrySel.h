#pragma once
// The card entry mode picker: the seven modes as a radio group, the item index being
// the mode number.
#include "vcl/Vcl.h"

namespace cashdrill {

class TPOSEntrySelect : public vcl::TForm {
 public:
  explicit TPOSEntrySelect(vcl::TComponent* owner);

  vcl::TRadioGroup* RG = nullptr;
  vcl::TButton* Button1 = nullptr;  // "OK"
  vcl::TButton* Button2 = nullptr;  // "Cancel"
};

}  // namespace cashdrill
