#pragma once
// What every Kestlink object shares: reference counting and the IDispatch slots.
// The component is called early-bound through its slots; it offers no type information,
// so late-bound callers learn that at once from the dispatch slots.
#include "host/com_object.h"

namespace kestlink {

using namespace host::com;

template <class Interface>
class Dual : public RefCounted<Interface> {
 public:
  HRESULT GetTypeInfoCount(std::uint32_t* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return lateBinding();
  }
  HRESULT GetIDsOfNames(const IID&, char16_t**, std::uint32_t, LCID, DISPID*) override { return lateBinding(); }
  HRESULT Invoke(DISPID, const IID&, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override {
    return lateBinding();
  }

 protected:
  // QueryInterface for IUnknown, IDispatch, the interface itself and `own`, the private
  // ID by which the component recognises its own objects.
  HRESULT query(const IID& iid, void** object, const IID& self, const IID& own) {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == self || iid == own) {
      this->AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

 private:
  static HRESULT lateBinding() {
    return fail(E_NOTIMPL, "Kestlink objects are called through their interface slots, not by name");
  }
};

}  // namespace kestlink
