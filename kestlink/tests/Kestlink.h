#pragma once
// What the tests share: a prefix with the library registered by the registration
// command, an initialised apartment, a simulator on a free loopback port, and calls
// through a slot number of an interface table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "TempDir.h"
#include "TransData.h"
#include "kestlink/Kestlink_TLB.h"
#include "zenthor/testing.h"

namespace kestlink::testing {

using namespace host::com;
using namespace Kestlink_TLB;

// The properties of ITransData by the slot of their read accessor (the write accessor
// follows it).
struct Property {
  int readSlot;
  const char* name;
  bool text;
  int key;  // field ID, or the key of a record-only property
};

inline const Property kProperties[] = {
    {7, "Amount", true, 0},           {9, "CurrencyCode", true, 4},      {11, "TransDateTime", true, 6},
    {13, "CardEntryMode", false, 8},  {15, "PAN", true, 10},             {17, "CardExpiryDate", true, 11},
    {19, "TRACK2", true, 12},         {21, "AuthorizationCode", true, 13}, {23, "ReferenceNumber", true, 14},
    {25, "ResponseCodeHost", true, 15}, {27, "TextResponse", true, 19},  {29, "TerminalDateTime", true, 21},
    {31, "TrxID", false, 23},         {33, "OrigOperationCode", false, 34}, {35, "OperationCode", false, 25},
    {37, "TrxIDCRM", false, 26},      {39, "CRMID", true, 27},           {41, "Status", false, 39},
    {43, "TrxIDHost", false, 54},     {45, "CommodityCode", true, 80},   {47, "PaymentDetails", true, 81},
    {49, "ProviderCode", true, 82},   {51, "ProcessingFlag", false, 53}, {53, "ErrorCode", false, kKeyErrorCode},
    {55, "ErrorText", true, kKeyErrorText}, {57, "Elapsed", false, kKeyElapsed},
    {59, "ServiceAddress", true, kKeyServiceAddress}, {61, "PathParameters", true, 89}, {63, "CVV2", true, 47},
    {65, "AmountFee", true, 92},      {67, "TerminalOutID", true, 93},   {69, "ReceiptData", true, 90},
};

// Calls slot `slot` of the table of `object` the way an early-bound caller does.
template <class... Args>
HRESULT callSlot(void* object, int slot, Args... args) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<HRESULT (*)(void*, Args...)>(table[slot])(object, args...);
}

// Runs the registration command on the built library; its exit code.
inline int comreg(const std::string& arguments) {
  return std::system((std::string(COMREG) + " " + arguments + " >/dev/null 2>&1").c_str());
}

class KestlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(comreg(KESTLINK_LIBRARY), 0);
    ASSERT_TRUE(Succeeded(initialize()));
  }
  void TearDown() override { uninitialize(); }

  template <class T>
  ComPtr<T> create(const CLSID& clsid, const IID& iid) {
    ComPtr<T> object;
    check(createInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, object.outVoid()));
    return object;
  }
  ComPtr<ITransData> record() { return create<ITransData>(CLSID_TransData, IID_ITransData); }
  ComPtr<ITransChannel> channel() { return create<ITransChannel>(CLSID_TransChannel, IID_ITransChannel); }

  // Starts the simulator with these rules (approval when none matches).
  void serve(std::vector<zenthor::Rule> rules) {
    zenthor::Rules all;
    all.rules = std::move(rules);
    simulator_ = std::make_unique<zenthor::testing::Simulator>(std::move(all));
  }
  std::int32_t port() const { return simulator_->port(); }

  host::testing::ScopedPrefix prefix_;
  std::unique_ptr<zenthor::testing::Simulator> simulator_;
};

}  // namespace kestlink::testing
