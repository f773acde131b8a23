/*
 * Builds the settings window: first the field view over the controls, then the design. It also
 * holds the window's error box and the log button's action.
 */
#include "SetupUnit/SetupUnitFields.h"

#include "Unit2/Unit2.h"

namespace velcor {

TForm1::TForm1(vcl::TComponent* owner, const Edition& edition, std::filesystem::path settingsFile)
    : vcl::TForm(owner, "Form1"), SettingsPath(std::move(settingsFile)), edition_(edition) {
  fields_ = std::make_unique<Fields>(*this);
  CreateDesign();
}

// Defined out of line, where Fields is a complete type, since unique_ptr's deleter needs the full
// type.
TForm1::~TForm1() = default;

SettingsForm& TForm1::SettingsControls() { return *fields_; }

void TForm1::ShowError(const std::string& text, const std::string& caption) {
  vcl::MessageBox(text, caption, vcl::MB_OK | vcl::MB_ICONERROR | vcl::MB_TOPMOST);
}
void TForm1::LogBtnClick(TObject*) { openLogWindow(); }

}  // namespace velcor
