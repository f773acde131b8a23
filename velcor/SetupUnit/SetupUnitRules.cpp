// The window's change events, bound by the form design, run the shared field rules; the
// close prompt and the script buttons.
#include "SetupUnit/SetupUnitFields.h"
#include "ScriptFrm/ScriptFrmLoader.h"
#include "rules/FieldRules.h"

namespace velcor {

// The rules themselves live in rules/FieldRules.cpp, shared with the command line.
void TForm1::Changed(Control control) { fieldChanged(*fields_, control); }

void TForm1::TIDChange(TObject*) { Changed(Control::TID); }
void TForm1::IPAdrChange(TObject*) { Changed(Control::IPAdr); }
void TForm1::IPPortChange(TObject*) { Changed(Control::IPPort); }
void TForm1::TCPPortEditChange(TObject*) { Changed(Control::TCPPortEdit); }
void TForm1::NumReplyReversChange(TObject*) { Changed(Control::NumReplyRevers); }
void TForm1::ResponseTimeoutChange(TObject*) { Changed(Control::ResponseTimeout); }
void TForm1::ParkIDChange(TObject*) { Changed(Control::ParkID); }
void TForm1::BinRangeChange(TObject*) { Changed(Control::BinRange); }
void TForm1::VendMaxAmountChange(TObject*) { Changed(Control::VendMaxAmount); }
void TForm1::PreSelectTimeoutChange(TObject*) { Changed(Control::PreSelectTimeout); }
void TForm1::DispenseTimeoutChange(TObject*) { Changed(Control::DispenseTimeout); }
void TForm1::SessionTimeoutChange(TObject*) { Changed(Control::SessionTimeout); }
void TForm1::RestoreSessionTimeoutChange(TObject*) { Changed(Control::RestoreSessionTimeout); }
void TForm1::MaxPin_LengthChange(TObject*) { Changed(Control::MaxPin_Length); }
void TForm1::TimingMDBChange(TObject*) { Changed(Control::TimingMDB); }
void TForm1::BaudRGClick(TObject*) { Changed(Control::BaudRG); }
void TForm1::VendScale_BGClick(TObject*) { Changed(Control::VendScale_BG); }
void TForm1::VendMode_BGClick(TObject*) { Changed(Control::VendMode_BG); }
void TForm1::RiderLCD_CBClick(TObject*) { Changed(Control::RiderLCD_CB); }
void TForm1::ShortLogCBClick(TObject*) { Changed(Control::ShortLogCB); }
void TForm1::HyperTmsProtocolClick(TObject*) { Changed(Control::HyperTmsProtocol); }
void TForm1::HyperSSL_CBClick(TObject*) { Changed(Control::HyperSSL_CB); }
void TForm1::NotCloseSessionCBClick(TObject*) { Changed(Control::NotCloseSessionCB); }
void TForm1::VendPollingCBClick(TObject*) { Changed(Control::VendPollingCB); }
void TForm1::LogCBClick(TObject*) { Changed(Control::LogCB); }
void TForm1::MakeOfflineCBClick(TObject*) { Changed(Control::MakeOfflineCB); }
void TForm1::CB_DynKeysLoadClick(TObject*) { Changed(Control::CB_DynKeysLoad); }
void TForm1::CB_EPPChange(TObject*) { Changed(Control::CB_EPP); }

// Every port and baud list, and both reader lists, share one handler and one rule.
void TForm1::ExtTerm_PCChange(TObject*) { Changed(Control::ExtTerm_PC); }
void TForm1::ScReader_CBChange(TObject*) { Changed(Control::ScReader_CB); }

// Rule 13: the close button asks about unsaved changes. A save that stops at a check
// keeps the window open, so that the edits can be corrected instead of lost.
void TForm1::BitBtn1Click(TObject*) {
  if (!SaveBtn->Enabled()) return Close();
  int answer = vcl::MessageBox("Были сделаны изменения в настройках.\r\rСохранить изменения ?", "  Подтверждение",
                               vcl::MB_YESNOCANCEL | vcl::MB_ICONWARNING | vcl::MB_TOPMOST);
  if (answer == vcl::IDYES) {
    // A file loaded again instead of saved stays open to be looked at.
    if (Save() && !SaveBtn->Enabled()) Close();
  } else if (answer == vcl::IDNO) {
    Close();
  }
}

// The script dialogs of the service edition. A remembered connection script is a
// pending change like any field's; the loading script has no place in the file.
void TForm1::ScriptBtnClick(TObject*) {
  if (!ScriptForm) ScriptForm = new TScriptForm(this);
  if (editScript(*ScriptForm, ConnectionScript)) {
    ConnectionScriptEdited = true;
    SaveBtn->SetEnabled(true);
  }
}

void TForm1::LoaderScriptBtnClick(TObject*) {
  if (!LoaderScriptForm) LoaderScriptForm = new TLoaderScriptForm(this);
  editScript(*LoaderScriptForm, LoaderScript);
}

}  // namespace velcor
