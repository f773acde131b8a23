// Every slot of both interfaces, called by its number through the table.
#include <set>

#include "Kestlink.h"
#include "TransData.h"

namespace kestlink::testing {
namespace {

// A Cyrillic letter in Windows-1251 after the slot number.
std::string textFor(int slot) { return std::to_string(slot).append("\xC6"); }
// Read slots in kProperties are all odd, so every number written here is negative; for example,
// slot 13 (CardEntryMode) gives -13000. Sign and size show whether the full 32-bit value passed
// through unchanged.
std::int32_t numberFor(int slot) { return slot % 2 ? -slot * 1000 : slot * 1000; }

// Builds the record directly through createObject, without the registry, and hands its single
// reference to the ComPtr. TransData::of then exposes the implementation, so each write can be
// checked in the values map under the property's key, with the variant type matching text or
// number.
TEST(Slots, EveryRecordPropertyReachesItsFieldThroughItsSlotPair) {
  void* made = nullptr;
  ASSERT_EQ(createObject<TransData>(IID_ITransData, &made), S_OK);
  ComPtr<ITransData> record;
  *record.out() = static_cast<ITransData*>(made);
  TransData* data = TransData::of(record.get());
  ASSERT_NE(data, nullptr);

  for (const auto& p : kProperties) {
    SCOPED_TRACE(p.name);
    if (p.text) {
      // Text goes in as Windows-1251 through the write slot (read slot + 1) and must read back
      // with the same bytes.
      ASSERT_EQ(callSlot(record.get(), p.readSlot + 1, Bstr::fromCp1251(textFor(p.readSlot)).get()), S_OK);
      Bstr read;
      ASSERT_EQ(callSlot(record.get(), p.readSlot, read.out()), S_OK);
      EXPECT_EQ(read.toCp1251(), textFor(p.readSlot));
      EXPECT_EQ(std::get<std::string>(data->values.at(p.key)), textFor(p.readSlot));
    } else {
      ASSERT_EQ(callSlot(record.get(), p.readSlot + 1, numberFor(p.readSlot)), S_OK);
      std::int32_t read = 0;
      ASSERT_EQ(callSlot(record.get(), p.readSlot, &read), S_OK);
      EXPECT_EQ(read, numberFor(p.readSlot));
      EXPECT_EQ(std::get<std::int32_t>(data->values.at(p.key)), numberFor(p.readSlot));
    }
  }
  // Each property wrote a field of its own, and only transaction fields are sent.
  EXPECT_EQ(data->values.size(), std::size(kProperties));
  EXPECT_EQ(data->transactionFields().size(), std::size(kProperties) - 4);
}

// number starts at 5 so the unwritten TrxID visibly reads as 0. An unwritten text reads empty, and
// a fresh record has no transaction fields.
TEST(Slots, UnwrittenPropertiesReadEmptyAndOverlongTextIsRefused) {
  void* made = nullptr;
  ASSERT_EQ(createObject<TransData>(IID_ITransData, &made), S_OK);
  ComPtr<ITransData> record;
  *record.out() = static_cast<ITransData*>(made);
  Bstr text;
  std::int32_t number = 5;
  check(record->get_PAN(text.out()));
  check(record->get_TrxID(&number));
  EXPECT_EQ(text.toUtf8(), "");
  EXPECT_EQ(number, 0);
  EXPECT_TRUE(TransData::of(record.get())->transactionFields().empty());

  try {
    // One character over kMaxText must be refused with an error naming the property; reaching
    // ADD_FAILURE means the text was accepted.
    check(record->set_PaymentDetails(Bstr::fromUtf8(std::string(protocol::kMaxText + 1, 'x')).get()));
    ADD_FAILURE() << "accepted";
  } catch (const ComError& e) {
    EXPECT_NE(std::string(e.what()).find("PaymentDetails"), std::string::npos) << e.what();
  }
  // A null out pointer is refused with E_POINTER instead of being written through.
  EXPECT_EQ(record->get_PaymentDetails(nullptr), E_POINTER);
}

using SlotsThroughTheLibrary = KestlinkTest;

// Slots 0 to 2 are QueryInterface, AddRef and Release, and 3 to 6 are the IDispatch methods.
// Reference count trace: 1 from the ComPtr, 2 after the IDispatch query, 3 after AddRef, then two
// Releases bring it back to the ComPtr's 1.
TEST_F(SlotsThroughTheLibrary, UnknownAndDispatchSlotsOfBothInterfaces) {
  ComPtr<ITransData> record = this->record();
  ComPtr<ITransChannel> channel = this->channel();
  for (void* object : {static_cast<void*>(record.get()), static_cast<void*>(channel.get())}) {
    void* other = nullptr;
    EXPECT_EQ(callSlot(object, 0, &IID_IClassFactory, &other), E_NOINTERFACE);
    // IDispatch is answered with the object itself, while type information, name lookup and Invoke
    // are not implemented, so callers must go by slot number.
    EXPECT_EQ(callSlot(object, 0, &IID_IDispatch, &other), S_OK);
    EXPECT_EQ(other, object);
    EXPECT_EQ(reinterpret_cast<std::uint32_t (*)(void*)>((*static_cast<void***>(object))[1])(object), 3u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t (*)(void*)>((*static_cast<void***>(object))[2])(object), 2u);
    EXPECT_EQ(reinterpret_cast<std::uint32_t (*)(void*)>((*static_cast<void***>(object))[2])(object), 1u);
    std::uint32_t count = 9;
    EXPECT_EQ(callSlot(object, 3, &count), S_OK);
    EXPECT_EQ(count, 0u);
    ITypeInfo* info = nullptr;
    EXPECT_EQ(callSlot(object, 4, 0u, LCID{0}, &info), E_NOTIMPL);
    EXPECT_EQ(callSlot(object, 5, &IID_IUnknown, static_cast<char16_t**>(nullptr), 0u, LCID{0}, static_cast<DISPID*>(nullptr)),
              E_NOTIMPL);
    EXPECT_EQ(callSlot(object, 6, DISPID{1}, &IID_IUnknown, LCID{0}, std::uint16_t{1}, static_cast<DISPPARAMS*>(nullptr),
                       static_cast<VARIANT*>(nullptr), static_cast<EXCEPINFO*>(nullptr), static_cast<std::uint32_t*>(nullptr)),
              E_NOTIMPL);
    takeErrorInfo();
  }
}

TEST_F(SlotsThroughTheLibrary, EveryChannelSlot) {
  serve({});
  ComPtr<ITransData> request = record(), response = record();
  check(request->set_Amount(Bstr::fromUtf8("1001").get()));
  check(request->set_OperationCode(1));
  ComPtr<ITransChannel> channel = this->channel();
  void* c = channel.get();
  std::int32_t value = -1;
  Bstr text;

  EXPECT_EQ(callSlot(c, 7, &value), S_OK);  // Init
  EXPECT_EQ(value, protocol::kVersion);
  // A Connect flag of 1 is refused with E_INVALIDARG, while 0 is accepted.
  EXPECT_EQ(callSlot(c, 9, Bstr::fromUtf8("127.0.0.1").get(), port(), std::int32_t{1}, &value), E_INVALIDARG);
  takeErrorInfo();
  EXPECT_EQ(callSlot(c, 9, Bstr::fromUtf8("127.0.0.1").get(), port(), std::int32_t{0}, &value), S_OK);  // Connect
  EXPECT_EQ(value, 0);
  EXPECT_EQ(callSlot(c, 15, &value), S_OK);  // IsConnected: not before the exchange
  EXPECT_EQ(value, 0);
  ITransData* req = request.get();
  ITransData* resp = response.get();
  // Exchange writes status 1 to value, the same as GetStatus returns afterwards, and fills the
  // given response in place.
  EXPECT_EQ(callSlot(c, 11, &req, &resp, std::int32_t{30}, &value), S_OK);  // Exchange
  EXPECT_EQ(value, 1);
  EXPECT_EQ(resp, response.get());  // filled in place
  EXPECT_EQ(callSlot(c, 15, &value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(callSlot(c, 14, &value), S_OK);  // GetStatus
  EXPECT_EQ(value, 1);
  EXPECT_EQ(callSlot(c, 13, &value), S_OK);  // GetErrorCode
  EXPECT_EQ(value, 0);
  EXPECT_EQ(callSlot(c, 12, text.out()), S_OK);  // GetErrorText
  EXPECT_EQ(text.toUtf8(), "");
  EXPECT_EQ(callSlot(c, 16, text.out()), S_OK);  // GetVersion
  EXPECT_EQ(text.toUtf8(), "Kestlink 1.0, protocol 1");
  EXPECT_EQ(callSlot(c, 17), S_OK);  // Cancel with nothing waiting
  EXPECT_EQ(callSlot(c, 10), S_OK);  // Disconnect
  // After Disconnect, IsConnected reads 0 until the next Exchange connects again by itself.
  EXPECT_EQ(callSlot(c, 15, &value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(callSlot(c, 11, &req, &resp, std::int32_t{30}, &value), S_OK);  // connects again
  EXPECT_EQ(value, 1);
  EXPECT_EQ(callSlot(c, 8), S_OK);  // Done
  // Done also leaves the channel disconnected.
  EXPECT_EQ(callSlot(c, 15, &value), S_OK);
  EXPECT_EQ(value, 0);
}

}  // namespace
}  // namespace kestlink::testing
