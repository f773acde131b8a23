/*
 * Lets the shared field rules reach the main window's controls by their Control value. control()
 * turns that value into the form's control pointer, and as<T> narrows it to the concrete VCL
 * class. Each read or write picks its widget class from design(c).kind, taken from the form
 * design. A control whose class differs from what the accessor expects raises std::logic_error
 * instead of being used as the wrong type.
 */
#include "SetupUnit/SetupUnitFields.h"

#include <stdexcept>

#include "rules/Design.h"

namespace velcor {

// Each case returns the matching member of the form, so the form's controls must exist before any
// rule runs. Control::None, or any value without a case, leaves the switch and ends at the throw.
vcl::TControl* TForm1::Fields::control(Control c) const {
  using C = Control;
  TForm1& f = form_;
  switch (c) {
    case C::TCPPortEdit: return f.TCPPortEdit;
    case C::TID: return f.TID;
    case C::IPAdr: return f.IPAdr;
    case C::IPPort: return f.IPPort;
    case C::NumReplyRevers: return f.NumReplyRevers;
    case C::ResponseTimeout: return f.ResponseTimeout;
    case C::ParkID: return f.ParkID;
    case C::BinRange: return f.BinRange;
    case C::VendMaxAmount: return f.VendMaxAmount;
    case C::PreSelectTimeout: return f.PreSelectTimeout;
    case C::DispenseTimeout: return f.DispenseTimeout;
    case C::SessionTimeout: return f.SessionTimeout;
    case C::RestoreSessionTimeout: return f.RestoreSessionTimeout;
    case C::MaxPin_Length: return f.MaxPin_Length;
    case C::TimingMDB: return f.TimingMDB;
    case C::BaudRG: return f.BaudRG;
    case C::VendMode_BG: return f.VendMode_BG;
    case C::VendScale_BG: return f.VendScale_BG;
    case C::LogCB: return f.LogCB;
    case C::ShortLogCB: return f.ShortLogCB;
    case C::RiderLCD_CB: return f.RiderLCD_CB;
    case C::MakeOfflineCB: return f.MakeOfflineCB;
    case C::HyperTmsProtocol: return f.HyperTmsProtocol;
    case C::HyperSSL_CB: return f.HyperSSL_CB;
    case C::NotCloseSessionCB: return f.NotCloseSessionCB;
    case C::VendPollingCB: return f.VendPollingCB;
    case C::CB_DynKeysLoad: return f.CB_DynKeysLoad;
    case C::ExtTerm_PC: return f.ExtTerm_PC;
    case C::MC_RiderCBox: return f.MC_RiderCBox;
    case C::MC_Rider_BaudList: return f.MC_Rider_BaudList;
    case C::MDB_RiderCBox: return f.MDB_RiderCBox;
    case C::Prn_CBox: return f.Prn_CBox;
    case C::CB_EPP: return f.CB_EPP;
    case C::ScReader_CB: return f.ScReader_CB;
    case C::ScReaderPark_CB: return f.ScReaderPark_CB;
    case C::Label1: return f.Label1;
    case C::Label65: return f.Label65;
    case C::MaxPinLength_Label: return f.MaxPinLength_Label;
    case C::None: break;
  }
  throw std::logic_error("no such control");
}

template <class T>
static T* as(vcl::TControl* control) {
  // dynamic_cast gives null when the control is of another class, for example a check box asked
  // for as an edit. The error then names the control by its Name().
  auto* typed = dynamic_cast<T*>(control);
  if (!typed) throw std::logic_error("a control of another kind: " + control->Name());
  return typed;
}

vcl::TEdit* TForm1::Fields::edit(Control c) const { return as<vcl::TEdit>(control(c)); }
vcl::TCheckBox* TForm1::Fields::check(Control c) const { return as<vcl::TCheckBox>(control(c)); }
vcl::TComboBox* TForm1::Fields::list(Control c) const { return as<vcl::TComboBox>(control(c)); }
vcl::TRadioGroup* TForm1::Fields::radio(Control c) const { return as<vcl::TRadioGroup>(control(c)); }

std::string TForm1::Fields::text(Control c) const {
  // List and TypedList read the combo box text. A radio group reads the caption of its selected
  // item. Every other kind is read as an edit, so a check box or spin edit here throws from as<>.
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::TypedList: return list(c)->Text();
    case ControlKind::RadioGroup: {
      const int i = radio(c)->ItemIndex();
      // ItemIndex is -1 when no button is selected. That case gives "" instead of indexing Items()
      // with -1.
      return i >= 0 ? radio(c)->Items()[i] : std::string();
    }
    default: return edit(c)->Text();
  }
}

void TForm1::Fields::setText(Control c, const std::string& text) {
  // There is no RadioGroup case: a radio group falls to the edit branch and throws. Radio groups
  // are set through setItemIndex.
  switch (design(c).kind) {
    case ControlKind::List:
    case ControlKind::TypedList: return list(c)->SetText(text);
    default: return edit(c)->SetText(text);
  }
}

int TForm1::Fields::itemIndex(Control c) const {
  // Any kind other than RadioGroup is taken as a combo box.
  return design(c).kind == ControlKind::RadioGroup ? radio(c)->ItemIndex() : list(c)->ItemIndex();
}

void TForm1::Fields::setItemIndex(Control c, int index) {
  if (design(c).kind == ControlKind::RadioGroup) return radio(c)->SetItemIndex(index);
  list(c)->SetItemIndex(index);
}

std::vector<std::string> TForm1::Fields::items(Control c) const {
  vcl::TStrings& strings = design(c).kind == ControlKind::RadioGroup ? radio(c)->Items() : list(c)->Items();
  return strings.ToVector();
}

// Only combo boxes are filled. A radio group's items are not replaced here, and asking throws from
// as<>.
void TForm1::Fields::setItems(Control c, const std::vector<std::string>& items) { list(c)->Items().Assign(items); }

int TForm1::Fields::value(Control c) const {
  // TrackBar reads Position. Every other kind is taken as a spin edit, so one int path serves
  // both.
  if (design(c).kind == ControlKind::TrackBar) return as<vcl::TTrackBar>(control(c))->Position();
  return as<vcl::TSpinEdit>(control(c))->Value();
}

void TForm1::Fields::setValue(Control c, int value) {
  if (design(c).kind == ControlKind::TrackBar) return as<vcl::TTrackBar>(control(c))->SetPosition(value);
  as<vcl::TSpinEdit>(control(c))->SetValue(value);
}

}  // namespace velcor
