/*
 * Implements the record's accessors over the values map. Text properties store the Windows-1251
 * bytes of the caller's string, and integers are stored as given. Reading a missing key, or a key
 * holding the other type, gives an empty text or 0. of() recognises Kestlink records by asking for
 * the private record ID.
 */
#include "TransData.h"

namespace kestlink {

HRESULT TransData::QueryInterface(const IID& iid, void** object) {
  return query(iid, object, Kestlink_TLB::IID_ITransData, IID_KestlinkRecord);
}

// lower_bound(100) stops at the first key of 100 or more, so the record-only keys 200 and above
// never go into a request.
protocol::Fields TransData::transactionFields() const {
  return {values.begin(), values.lower_bound(100)};
}

TransData* TransData::of(IUnknown* record) {
  void* own = nullptr;
  if (!record || Failed(record->QueryInterface(IID_KestlinkRecord, &own)) || !own) return nullptr;
  auto* data = static_cast<TransData*>(static_cast<Kestlink_TLB::ITransData*>(own));
  // Undoes the reference that QueryInterface added. The pointer stays valid only while the
  // caller's own reference lasts.
  data->Release();  // the caller holds its own reference to `record`
  return data;
}

HRESULT TransData::getText(int key, BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return guarded([&] {
    auto it = values.find(key);
    const std::string* text = it != values.end() ? std::get_if<std::string>(&it->second) : nullptr;
    *value = Bstr::fromCp1251(text ? *text : std::string()).detach();
    return S_OK;
  });
}

HRESULT TransData::setText(int key, BSTR value, const char* name) {
  return guarded([&] {
    std::string bytes = Bstr(std::u16string_view(value ? value : u"", SysStringLen(value))).toCp1251();
    // The limit is checked on the converted bytes, the same limit encode enforces, so an over-long
    // text fails at the setter rather than later at Exchange.
    if (bytes.size() > protocol::kMaxText)
      return fail(E_INVALIDARG, std::string(name) + ": the text is longer than " + std::to_string(protocol::kMaxText) +
                                    " characters");
    values[key] = std::move(bytes);
    return S_OK;
  });
}

HRESULT TransData::getInteger(int key, std::int32_t* value) {
  if (!value) return E_POINTER;
  auto it = values.find(key);
  const std::int32_t* number = it != values.end() ? std::get_if<std::int32_t>(&it->second) : nullptr;
  *value = number ? *number : 0;
  return S_OK;
}

HRESULT TransData::setInteger(int key, std::int32_t value) {
  return guarded([&] {
    values[key] = value;
    return S_OK;
  });
}

}  // namespace kestlink
