// Loading: what the creation of the main window prepares, in its order.
#include "SetupUnit/SetupUnitFields.h"
#include "rules/FieldRules.h"
#include "settings/PortList.h"
#include "settings/Scripts.h"
#include "settings/SettingsKeys.h"
#include "settings/SideFiles.h"
#include "settings/Text.h"

namespace velcor {

void TForm1::FormCreate(TObject*) {
  Loaded = LoadedValues{};  // logging, MultiVend and vend polling on, the rest off
  LoaderScript = defaultLoaderScript();
  DatabasePath = parameterDatabasePath();

  if (std::string tms = tmsPath(); !tms.empty()) pointTmsAt(tms, DatabasePath);

  try {
    PCSCConnector1.Init();
  } catch (...) {
    // No reader list is no reason to stop the editor.
  }

  LoadSettingsFile(false);
  PageControl1->SetActivePageIndex(0);

  if (VendingPage->TabVisible()) {
    SetCaption(Caption() + "  (Вендинг)");
  } else if (ParkID->Visible()) {
    SetCaption(Caption() + "  (Парковка)");
  }
  // Which file this is: an installed Velcor may edit Tormela's folder's file or the
  // working folder's.
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(SettingsPath, ec);
  SetCaption(Caption() + " — " + (ec ? SettingsPath : shown).string());
}

void TForm1::LoadSettingsFile(bool again) {
  if (again) {
    resetToDesign(*fields_);
    Loaded = LoadedValues{};
  }
  ConnectionScript = defaultConnectionScript();
  ConnectionScriptEdited = false;
  SettingsFile = std::make_unique<IniFile>(SettingsPath);
  loadSettings(*fields_, readSettings(*SettingsFile), portItems());
  readConnectionScript(*SettingsFile, ConnectionScript);
  if (VendingPage->TabVisible()) {
    ParkID->SetEnabled(false);
    ScReaderPark_CB->SetEnabled(false);
  }
  SaveBtn->SetEnabled(false);  // the handlers that ran above changed nothing yet
}

void TForm1::PCSCConnector1ReaderListChange(TObject*) { readerListChanged(*fields_, PCSCConnector1.ReaderList); }

}  // namespace velcor
