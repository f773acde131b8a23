#include "SetupUnit/SetupUnit.h"

#include "Unit2/Unit2.h"

namespace velcor {

TForm1::TForm1(vcl::TComponent* owner, const Edition& edition) : vcl::TForm(owner, "Form1"), edition_(edition) {
  CreateDesign();
}

TForm1::~TForm1() = default;

void TForm1::LogBtnClick(TObject*) { openLogWindow(); }

}  // namespace velcor
