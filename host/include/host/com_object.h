#pragma once
// Helpers for writing components: the reference count, the class object, and the rule
// that no C++ exception leaves a method through the interface table.
#include <atomic>
#include <exception>
#include <new>

#include "host/com.h"

namespace host::com {

// Implements AddRef and Release of `Interface`; an object starts with one reference and
// deletes itself when the last one goes.
template <class Interface>
class RefCounted : public Interface {
 public:
  std::uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release() override {
    std::uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;  // after the interface's slots, so their order stays

 private:
  std::atomic<std::uint32_t> refs_{1};
};

// Runs a method body; an exception becomes a failing result with its text as the error
// description.
template <class F>
HRESULT guarded(F&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    try {
      return fail(E_FAIL, e.what());
    } catch (...) {
      return E_FAIL;
    }
  } catch (...) {
    return E_FAIL;
  }
}

// The class object of one class: a static object whose CreateInstance calls `create`.
// Libraries stay loaded, so LockServer has nothing to keep.
class ClassFactory final : public IClassFactory {
 public:
  using Create = HRESULT (*)(const IID& iid, void** object);
  constexpr explicit ClassFactory(Create create) : create_(create) {}

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return 2; }
  std::uint32_t Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    return guarded([&] { return create_(iid, object); });
  }
  HRESULT LockServer(int) override { return S_OK; }

 private:
  Create create_;
};

// Creates a T (one reference) and hands out the interface `iid` through its QueryInterface.
template <class T>
HRESULT createObject(const IID& iid, void** object) {
  T* created = new T();
  HRESULT hr = created->QueryInterface(iid, object);
  created->Release();
  return hr;
}

}  // namespace host::com
