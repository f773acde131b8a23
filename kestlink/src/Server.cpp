// The library's entry points: the class objects and self-registration.
#include "TransChannel.h"
#include "TransData.h"

// Exports the entry points under unmangled C names, so the loader can look them up by name.
#define KESTLINK_EXPORT extern "C" __attribute__((visibility("default")))

namespace kestlink {
namespace {

// One factory per class, living as long as the library. Each one makes new objects through
// createObject.
ClassFactory dataFactory(&createObject<TransData>);
ClassFactory channelFactory(&createObject<TransChannel>);

struct Class {
  const CLSID& clsid;
  const char* name;
  ClassFactory& factory;
};
// All three entry points read this table, so adding a row is enough to serve and register another
// class.
const Class kClasses[] = {
    {Kestlink_TLB::CLSID_TransData, "Kestlink.TransData", dataFactory},
    {Kestlink_TLB::CLSID_TransChannel, "Kestlink.TransChannel", channelFactory},
};

}  // namespace
}  // namespace kestlink

using namespace kestlink;

KESTLINK_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Hands out the matching factory under the interface the caller asked for. An unknown CLSID
  // falls through to the error.
  for (const auto& c : kClasses)
    if (c.clsid == clsid) return c.factory.QueryInterface(iid, object);
  return fail(CLASS_E_CLASSNOTAVAILABLE, "Kestlink offers no class " + formatGuid(clsid));
}

// Registers both classes for this library's own path, machine-wide in the prefix.
KESTLINK_EXPORT HRESULT DllRegisterServer() {
  return guarded([] {
    // Passes an address inside this library to find the path under which the classes are
    // registered.
    const std::string path = libraryPathOf(reinterpret_cast<const void*>(&DllRegisterServer));
    if (path.empty()) return fail(SELFREG_E_CLASS, "Kestlink cannot tell the path of its library");
    for (const auto& c : kClasses) registerServer(c.clsid, c.name, path);
    return S_OK;
  });
}

KESTLINK_EXPORT HRESULT DllUnregisterServer() {
  return guarded([] {
    for (const auto& c : kClasses) unregisterServer(c.clsid);
    return S_OK;
  });
}
