#pragma once
// The editor's controls that carry a setting or that a field rule enables, by the
// names of the form design. The settings table, the field rules and the command line
// name controls by these.
#include <string_view>

namespace velcor {

enum class Control {
  // Edits, the spin field and the track bar.
  TCPPortEdit,
  TID,
  IPAdr,
  IPPort,
  NumReplyRevers,
  ResponseTimeout,
  ParkID,
  BinRange,
  VendMaxAmount,
  PreSelectTimeout,
  DispenseTimeout,
  SessionTimeout,
  RestoreSessionTimeout,
  MaxPin_Length,
  TimingMDB,
  // Radio groups.
  BaudRG,
  VendMode_BG,
  VendScale_BG,
  // Check boxes.
  LogCB,
  ShortLogCB,
  RiderLCD_CB,
  MakeOfflineCB,
  HyperTmsProtocol,
  HyperSSL_CB,
  NotCloseSessionCB,
  VendPollingCB,
  CB_DynKeysLoad,
  // Drop-down lists, and the two reader lists that also take a typed name.
  ExtTerm_PC,
  MC_RiderCBox,
  MC_Rider_BaudList,
  MDB_RiderCBox,
  Prn_CBox,
  CB_EPP,
  ScReader_CB,
  ScReaderPark_CB,
  // Labels that follow their fields' enabled state.
  Label1,
  Label65,
  MaxPinLength_Label,
  // A setting without a control of its own: PIN WK IDX follows CB_EPP.
  None,
};

}  // namespace velcor
