// Saving: the shared checks and steps of rules/Saving.cpp, with the window's boxes.
#include "SetupUnit/SetupUnitFields.h"
#include "host/files.h"
#include "rules/Saving.h"

namespace velcor {

void TForm1::SaveBtnClick(TObject*) {
  if (auto refusal = prepareSave(*fields_)) {
    if (refusal->page >= 0) {
      PageControl1->SetActivePageIndex(refusal->page);
      vcl::ProcessMessages();
    }
    return ShowError(refusal->message);
  }
  if (!SettingsFile) SettingsFile = std::make_unique<IniFile>(SettingsPath);
  saveSettings({*SettingsFile, DatabasePath, ConnectionScriptEdited ? &ConnectionScript : nullptr},
               collectSettings(*fields_), [](const std::string& warning) { ShowError(warning); });

  SaveBtn->SetEnabled(false);
  if (!host::fileExists(SettingsFile->path())) SaveBtn->SetEnabled(true);
}

}  // namespace velcor
