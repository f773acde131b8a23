#pragma once
// The transaction record: one value per field, kept as the wire carries it (Windows-1251
// text or a signed 32-bit integer).
#include "Dual.h"
#include "Properties.h"
#include "kestlink/Kestlink_TLB.h"

namespace kestlink {

// Asked of a record to learn that it is one of ours; never handed out to callers.
inline constexpr IID IID_KestlinkRecord = {0x0E7A4C10, 0x2B6F, 0x4D83, {0x9C, 0x15, 0x7E, 0x02, 0xA1, 0x6B, 0x33, 0x58}};

class TransData final : public Dual<Kestlink_TLB::ITransData> {
 public:
  HRESULT QueryInterface(const IID& iid, void** object) override;

#define KESTLINK_TEXT_ACCESSORS(Name, key)                                                     \
  HRESULT get_##Name(BSTR* value) override { return getText(key, value); }                    \
  HRESULT set_##Name(BSTR value) override { return setText(key, value, #Name); }
#define KESTLINK_INTEGER_ACCESSORS(Name, key)                                                  \
  HRESULT get_##Name(std::int32_t* value) override { return getInteger(key, value); }          \
  HRESULT set_##Name(std::int32_t value) override { return setInteger(key, value); }
  KESTLINK_PROPERTIES(KESTLINK_TEXT_ACCESSORS, KESTLINK_INTEGER_ACCESSORS)
#undef KESTLINK_TEXT_ACCESSORS
#undef KESTLINK_INTEGER_ACCESSORS

  // The values written so far, by key. Transaction fields (keys 0..99) are what a request
  // sends and what a response received.
  protocol::Fields values;
  protocol::Fields transactionFields() const;

  // This record when `record` is one of ours, else null (no reference is added).
  static TransData* of(IUnknown* record);

 private:
  HRESULT getText(int key, BSTR* value);
  HRESULT setText(int key, BSTR value, const char* name);
  HRESULT getInteger(int key, std::int32_t* value);
  HRESULT setInteger(int key, std::int32_t value);
};

}  // namespace kestlink
