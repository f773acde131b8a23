/*
 * Keeps one design record per control in a constant table and answers lookups from it: design
 * finds a control's row, and shownIn checks that row's ShownIn against an Edition's flags. Each
 * row gives ControlDesign's members in declaration order and leaves the trailing ones at their
 * defaults. So a list row without items has an empty span, and a label row sets only its enabled
 * state. The rows' item spans refer to arrays such as kScaleUnits, which must outlive the table.
 */
#include "rules/Design.h"

#include <array>
#include <stdexcept>

#include "settings/SettingsKeys.h"

namespace velcor {
namespace {

using C = Control;
using K = ControlKind;
using S = ShownIn;

// Two units, so VendScale_BG's item index is 0 or 1; this array sits at namespace scope so that
// the span in its row stays valid.
constexpr std::array<std::string_view, 2> kScaleUnits = {"Рубль", "Копейка"};

// clang-format off
const ControlDesign kDesign[] = {
    {C::TCPPortEdit,           "TCPPortEdit",           K::Edit,       1, S::Every,   true,  5, "2000"},
    {C::TID,                   "TID",                   K::Edit,       1, S::Every,   true,  8, ""},
    {C::IPAdr,                 "IPAdr",                 K::Edit,       1, S::Every,   false, 15, ""},
    {C::IPPort,                "IPPort",                K::Edit,       1, S::Every,   false, 5, ""},
    {C::NumReplyRevers,        "NumReplyRevers",        K::Edit,       1, S::Every,   true,  1, "0"},
    {C::ResponseTimeout,       "ResponseTimeout",       K::Edit,       1, S::Every,   true,  2, "40"},
    {C::ParkID,                "ParkID",                K::Edit,       0, S::Parking, true,  4, ""},
    {C::BinRange,              "BinRange",              K::Edit,       0, S::Parking, true,  8, ""},
    {C::VendMaxAmount,         "VendMaxAmount",         K::Edit,       2, S::Vending, true,  5, "0"},
    {C::PreSelectTimeout,      "PreSelectTimeout",      K::Edit,       2, S::Vending, true,  2, "8"},
    {C::DispenseTimeout,       "DispenseTimeout",       K::Edit,       2, S::Vending, true,  2, "35"},
    {C::SessionTimeout,        "SessionTimeout",        K::Edit,       2, S::Vending, true,  2, "25"},
    {C::RestoreSessionTimeout, "RestoreSessionTimeout", K::Edit,       2, S::Vending, true,  2, "15"},
    {C::MaxPin_Length,         "MaxPin_Length",         K::Spin,       0, S::Every,   false, 1, "", false, 4, 12, 4},
    {C::TimingMDB,             "TimingMDB",             K::TrackBar,   2, S::Vending, true,  0, "", false, 0, kTimingMdbMax, 4},
    {C::BaudRG,                "BaudRG",                K::RadioGroup, 0, S::Every,   true,  0, "", false, 0, 0, 0, kContactlessBauds},
    {C::VendMode_BG,           "VendMode_BG",           K::RadioGroup, 2, S::Vending, true,  0, "", false, 0, 0, 0, kVendModes},
    {C::VendScale_BG,          "VendScale_BG",          K::RadioGroup, 2, S::Vending, true,  0, "", false, 0, 0, 0, kScaleUnits},
    {C::LogCB,                 "LogCB",                 K::CheckBox,   1, S::Every,   true,  0, "", true},
    {C::ShortLogCB,            "ShortLogCB",            K::CheckBox,   1, S::None,    true,  0, "", false},
    {C::RiderLCD_CB,           "RiderLCD_CB",           K::CheckBox,   0, S::Every,   true,  0, "", false},
    {C::MakeOfflineCB,         "MakeOfflineCB",         K::CheckBox,   1, S::Every,   true,  0, "", true},
    {C::HyperTmsProtocol,      "HyperTmsProtocol",      K::CheckBox,   1, S::None,    true,  0, "", false},
    {C::HyperSSL_CB,           "HyperSSL_CB",           K::CheckBox,   1, S::None,    true,  0, "", false},
    {C::NotCloseSessionCB,     "NotCloseSessionCB",     K::CheckBox,   2, S::Vending, true,  0, "", false},
    {C::VendPollingCB,         "VendPollingCB",         K::CheckBox,   2, S::Vending, true,  0, "", true},
    {C::CB_DynKeysLoad,        "CB_DynKeysLoad",        K::CheckBox,   0, S::Every,   false, 0, "", false},
    {C::ExtTerm_PC,            "ExtTerm_PC",            K::List,       0, S::Every},
    {C::MC_RiderCBox,          "MC_RiderCBox",          K::List,       0, S::Every},
    {C::MC_Rider_BaudList,     "MC_Rider_BaudList",     K::List,       0, S::Every,   true,  0, "", false, 0, 0, 0, kContactBauds},
    {C::MDB_RiderCBox,         "MDB_RiderCBox",         K::List,       2, S::Vending},
    {C::Prn_CBox,              "Prn_CBox",              K::List,       2, S::Vending},
    {C::CB_EPP,                "CB_EPP",                K::List,       0, S::Every,   true,  0, "", false, 0, 0, 0, kEppModels},
    {C::ScReader_CB,           "ScReader_CB",           K::TypedList,  0, S::Every},
    {C::ScReaderPark_CB,       "ScReaderPark_CB",       K::TypedList,  0, S::Parking},
    {C::Label1,                "Label1",                K::Label,      1, S::Every,   false},
    {C::Label65,               "Label65",               K::Label,      1, S::Every,   false},
    {C::MaxPinLength_Label,    "MaxPinLength_Label",    K::Label,      0, S::Every,   false},
};
// clang-format on

}  // namespace

// A linear scan over the table. The first row whose id matches wins, so a second row for the same
// control could never be reached.
const ControlDesign& design(Control control) {
  for (const auto& d : kDesign)
    if (d.id == control) return d;
  // Control::None and any control without a row end here. resetToDesign and HeadlessForm's
  // constructor ask for every value below None, so each such value needs a row.
  throw std::logic_error("no design for a control");
}

// Example: the edition with only vending set shows VendMaxAmount (Vending) and TID (Every), but
// not ParkID (Parking) or ShortLogCB (None).
bool shownIn(Control control, const Edition& edition) {
  switch (design(control).shownIn) {
    case ShownIn::Every: return true;
    case ShownIn::Vending: return edition.vending;
    case ShownIn::Parking: return edition.parking;
    case ShownIn::None: return false;
  }
  // Reached only for a value outside the four enumerators the switch covers; it keeps the function
  // from ending without a return.
  return false;
}

}  // namespace velcor
