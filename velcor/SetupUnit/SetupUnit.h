#pragma once
// The main settings window: its controls (made by the form design in
// SetupUnitDesign.cpp), the loaded values the field rules compare with, and the
// handlers that load, check, repair and save the settings.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/files.h"
#include "host/pcsc.h"
#include "rules/Edition.h"
#include "rules/SettingsForm.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "vcl/Vcl.h"

namespace velcor {

using vcl::TObject;
class TScriptForm;
class TLoaderScriptForm;
class TForm3;
class TSelTermForm;
class TFloodForm;

class TForm1 : public vcl::TForm {
 public:
  // Builds the design for the edition; loading runs from OnCreate.
  // Builds the design for the edition; loading runs from OnCreate and reads `settingsFile`
  // (relative: in the working directory).
  TForm1(vcl::TComponent* owner, const Edition& edition,
         std::filesystem::path settingsFile = std::filesystem::path(kSettingsFileName));
  ~TForm1() override;

  const Edition& edition() const { return edition_; }
  // The controls as the field rules, loading and saving see them.
  SettingsForm& SettingsControls();

  // --- Controls of the form design, by page ---
  vcl::TPageControl* PageControl1 = nullptr;
  vcl::TTabSheet* GlobalSet = nullptr;    // "Настройка устройств"
  vcl::TTabSheet* ConnectSet = nullptr;   // "Параметры"
  vcl::TTabSheet* VendingPage = nullptr;  // "Настройка вендинга"

  vcl::TComboBox* ExtTerm_PC = nullptr;
  vcl::TRadioGroup* BaudRG = nullptr;
  vcl::TCheckBox* RiderLCD_CB = nullptr;
  vcl::TComboBox* MC_RiderCBox = nullptr;
  vcl::TComboBox* MC_Rider_BaudList = nullptr;
  vcl::TComboBox* CB_EPP = nullptr;
  vcl::TCheckBox* CB_DynKeysLoad = nullptr;
  vcl::TLabel* MaxPinLength_Label = nullptr;
  vcl::TSpinEdit* MaxPin_Length = nullptr;
  vcl::TComboBox* ScReader_CB = nullptr;
  vcl::TLabel* ScReaderPark_Label = nullptr;
  vcl::TComboBox* ScReaderPark_CB = nullptr;
  vcl::TLabel* ParkID_Label = nullptr;
  vcl::TEdit* ParkID = nullptr;
  vcl::TLabel* BinRange_Label = nullptr;
  vcl::TEdit* BinRange = nullptr;
  vcl::TBitBtn* BitBtn2 = nullptr;  // device search: service edition only, else hidden and disabled

  vcl::TEdit* TCPPortEdit = nullptr;
  vcl::TEdit* TID = nullptr;
  vcl::TCheckBox* MakeOfflineCB = nullptr;
  vcl::TLabel* Label1 = nullptr;   // "TCP/IP адрес : порт"
  vcl::TLabel* Label65 = nullptr;  // ":"
  vcl::TEdit* IPAdr = nullptr;
  vcl::TEdit* IPPort = nullptr;
  vcl::TCheckBox* HyperTmsProtocol = nullptr;
  vcl::TCheckBox* HyperSSL_CB = nullptr;
  vcl::TEdit* ResponseTimeout = nullptr;
  vcl::TEdit* NumReplyRevers = nullptr;
  vcl::TCheckBox* LogCB = nullptr;
  vcl::TCheckBox* ShortLogCB = nullptr;
  vcl::TButton* ImportBtn = nullptr;  // service edition only visible
  vcl::TFolderBrowser* FolderBrowser1 = nullptr;  // the import's source folder
  vcl::TButton* ScriptBtn = nullptr;        // service edition only, else null
  vcl::TButton* LoaderScriptBtn = nullptr;  // service edition only, else null
  vcl::TButton* LogBtn = nullptr;           // service edition only, else null

  vcl::TComboBox* MDB_RiderCBox = nullptr;
  vcl::TComboBox* Prn_CBox = nullptr;
  vcl::TRadioGroup* VendMode_BG = nullptr;
  vcl::TEdit* VendMaxAmount = nullptr;
  vcl::TRadioGroup* VendScale_BG = nullptr;
  vcl::TEdit* PreSelectTimeout = nullptr;
  vcl::TEdit* DispenseTimeout = nullptr;
  vcl::TEdit* SessionTimeout = nullptr;
  vcl::TEdit* RestoreSessionTimeout = nullptr;
  vcl::TCheckBox* NotCloseSessionCB = nullptr;
  vcl::TCheckBox* VendPollingCB = nullptr;
  vcl::TTrackBar* TimingMDB = nullptr;

  vcl::TBitBtn* SaveBtn = nullptr;  // "Сохранить"
  vcl::TBitBtn* BitBtn1 = nullptr;  // "Закрыть", the default button

  host::PCSCConnector PCSCConnector1;

  // --- Handlers bound by the form design ---
  void FormCreate(TObject* Sender);
  void TCPPortEditChange(TObject* Sender);
  void TIDChange(TObject* Sender);
  void IPAdrChange(TObject* Sender);
  void IPPortChange(TObject* Sender);
  void NumReplyReversChange(TObject* Sender);
  void ResponseTimeoutChange(TObject* Sender);
  void ParkIDChange(TObject* Sender);
  void BinRangeChange(TObject* Sender);
  void VendMaxAmountChange(TObject* Sender);
  void PreSelectTimeoutChange(TObject* Sender);
  void DispenseTimeoutChange(TObject* Sender);
  void SessionTimeoutChange(TObject* Sender);
  void RestoreSessionTimeoutChange(TObject* Sender);
  void MaxPin_LengthChange(TObject* Sender);
  void TimingMDBChange(TObject* Sender);
  void BaudRGClick(TObject* Sender);
  void VendScale_BGClick(TObject* Sender);
  void VendMode_BGClick(TObject* Sender);
  void RiderLCD_CBClick(TObject* Sender);
  void ShortLogCBClick(TObject* Sender);
  void HyperTmsProtocolClick(TObject* Sender);
  void HyperSSL_CBClick(TObject* Sender);
  void NotCloseSessionCBClick(TObject* Sender);
  void VendPollingCBClick(TObject* Sender);
  void LogCBClick(TObject* Sender);
  void MakeOfflineCBClick(TObject* Sender);
  void ExtTerm_PCChange(TObject* Sender);  // every port and baud list
  void ScReader_CBChange(TObject* Sender);  // both reader lists
  void CB_DynKeysLoadClick(TObject* Sender);
  void CB_EPPChange(TObject* Sender);
  void PCSCConnector1ReaderListChange(TObject* Sender);
  void SaveBtnClick(TObject* Sender);
  void BitBtn1Click(TObject* Sender);
  void ScriptBtnClick(TObject* Sender);
  void LoaderScriptBtnClick(TObject* Sender);
  void ImportBtnClick(TObject* Sender);  // SetupUnitImport.cpp
  // The import's file copy: a failure's text in a box; an existing target is overwritten.
  void FCError(TObject* Sender, host::FolderCopy* Copier, const std::string& Text);
  void FCOverriding(TObject* Sender, host::FolderCopy* Copier, bool& Overwrite);
  void LogBtnClick(TObject* Sender);  // the transaction log viewer
  void BitBtn2Click(TObject* Sender);  // SetupUnitSearch.cpp

  // --- State the logic keeps ---
  // Values as last loaded or accepted by a field's rule.
  using LoadedValues = velcor::LoadedValues;
  LoadedValues Loaded;
  std::filesystem::path SettingsPath;      // the settings file the window edits
  std::unique_ptr<IniFile> SettingsFile;  // its copy, read at creation
  std::filesystem::path DatabasePath;  // <program folder>/TMS/BD.tms
  std::vector<std::string> ConnectionScript;
  std::vector<std::string> LoaderScript;
  bool ConnectionScriptEdited = false;  // [Script] is written only after an edit

  // The script dialogs the editor created at start; made on first use when the window
  // stands alone.
  TScriptForm* ScriptForm = nullptr;
  TLoaderScriptForm* LoaderScriptForm = nullptr;
  // The import window and the terminal choice, likewise.
  TForm3* Form3 = nullptr;
  TSelTermForm* SelTermForm = nullptr;
  TFloodForm* FloodForm = nullptr;  // the device search dialog

 private:
  void CreateDesign();  // SetupUnitDesign.cpp

  // The window's controls as the shared field rules, loading and saving see them
  // (SetupUnitFields.cpp).
  class Fields;
  std::unique_ptr<Fields> fields_;
  void Changed(Control control);  // the rule of a control's change event

  // Reads the settings file into the controls: at creation, and again when the user
  // takes a version someone else saved (`again`: the controls go back to the design
  // first).
  void LoadSettingsFile(bool again);
  // Save's steps; true when the settings were written. The file is read again under the
  // lock, and when it is not what the window read or last wrote, the user chooses: write
  // over it, load it, or neither.
  bool Save();
  // The settings file's lock for a change of it; none after telling the user who holds it.
  std::optional<host::FileLock> LockSettingsFile();

  // The editor's error box: error icon, OK, on top.
  static void ShowError(const std::string& text, const std::string& caption = "Ошибка конфигуратора");

  // The import's steps, in SetupUnitImport.cpp. The import lets window messages run,
  // so a second press of its button could start one inside another.
  bool importing_ = false;
  bool ChooseTerminal(const std::vector<std::string>& candidates, std::string& chosen);
  bool CopyDataFiles(const std::filesystem::path& source);
  void InstallDatabase(const std::filesystem::path& description, const std::string& tid);
  void TakeDatabaseTid();

  Edition edition_;
};

}  // namespace velcor
