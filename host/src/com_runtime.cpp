// Per-thread apartment and error information, the safe-call rule, and creation of
// in-process classes registered in the prefix registry.
#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

#include "host/com.h"
#include "host/paths.h"
#include "host/registry.h"

namespace host::com {
namespace {

// Error description of the last failing call on this thread, set by fail() and setErrorInfo() and
// cleared by takeErrorInfo().
thread_local std::optional<std::u16string> tlsErrorInfo;

// Per-thread count of initialize() calls not yet matched by uninitialize(), and the model those
// calls set.
struct Apartment {
  int count = 0;
  std::uint32_t model = 0;
};
thread_local Apartment tlsApartment;

std::string classKey(const CLSID& clsid) { return "Software\\Classes\\CLSID\\" + formatGuid(clsid); }

// dlopen and dlerror are not safe to interleave between threads.
std::mutex& loaderMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

void setErrorInfo(std::u16string_view description) { tlsErrorInfo = std::u16string(description); }

std::optional<std::u16string> takeErrorInfo() { return std::exchange(tlsErrorInfo, std::nullopt); }

// Stores the description for this thread and returns hr unchanged, so callers can write return
// fail(...).
HRESULT fail(HRESULT hr, std::string_view utf8Description) {
  setErrorInfo(Bstr::fromUtf8(utf8Description).view());
  return hr;
}

// Known results get their text; any other result prints as "Error 0x" followed by eight upper-case
// hex digits.
std::string describe(HRESULT hr) {
  struct Known {
    HRESULT hr;
    const char* text;
  };
  static constexpr Known known[] = {
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_OUTOFMEMORY, "Not enough memory"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CLASS_E_NOAGGREGATION, "Class does not support aggregation"},
      {CLASS_E_CLASSNOTAVAILABLE, "Class not available"},
      {REGDB_E_CLASSNOTREG, "Class not registered"},
      {CO_E_NOTINITIALIZED, "COM has not been initialised on this thread"},
      {CO_E_DLLNOTFOUND, "Library of the class not found"},
      {CO_E_ERRORINDLL, "Error in the library of the class"},
      {RPC_E_CHANGED_MODE, "Cannot change the thread mode after it is set"},
  };
  for (const auto& k : known)
    if (k.hr == hr) return k.text;
  char buf[48];
  std::snprintf(buf, sizeof buf, "Error 0x%08X", static_cast<unsigned>(hr));
  return buf;
}

// The description is taken before the success test, so one left by a succeeding call cannot reach
// a later failure; a missing or empty description falls back to describe().
void check(HRESULT hr) {
  auto info = takeErrorInfo();
  if (Succeeded(hr)) return;
  std::string message = info && !info->empty() ? Bstr(*info).toUtf8() : describe(hr);
  throw ComError(hr, message);
}

// The first call sets the model and returns S_OK; a later call with the same model also counts and
// returns S_FALSE. A different model while the count is above zero returns RPC_E_CHANGED_MODE
// without counting: initialize(2), initialize(2), initialize(0) gives S_OK, S_FALSE,
// RPC_E_CHANGED_MODE and leaves a count of 2.
HRESULT initialize(std::uint32_t model) {
  auto& a = tlsApartment;
  if (a.count > 0 && a.model != model) return RPC_E_CHANGED_MODE;
  a.model = model;
  return a.count++ == 0 ? S_OK : S_FALSE;
}

void uninitialize() {
  // Extra calls leave the count at zero, and once it is zero initialize() accepts any model again.
  if (tlsApartment.count > 0) --tlsApartment.count;
}

HRESULT createInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object) {
  if (!object) return fail(E_POINTER, "No place for the created object");
  *object = nullptr;
  if (tlsApartment.count == 0) return fail(CO_E_NOTINITIALIZED, describe(CO_E_NOTINITIALIZED));
  const std::string name = formatGuid(clsid);
  if (!(context & CLSCTX_INPROC_SERVER))
    return fail(REGDB_E_CLASSNOTREG, "Class " + name + " is only offered as an in-process server");

  // HKEY_CURRENT_USER hides HKEY_LOCAL_MACHINE, as in the merged class view of Windows.
  const std::filesystem::path path = registeredLibrary(clsid);
  if (path.empty()) return fail(REGDB_E_CLASSNOTREG, "Class " + name + " is not registered");
  DllGetClassObjectFn getClassObject = nullptr;
  {
    // Held across the file check, dlopen and dlerror, so the dlerror text is the one this dlopen
    // left.
    std::lock_guard lock(loaderMutex());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
      return fail(CO_E_DLLNOTFOUND, "Library of class " + name + " not found: " + path.string());
    // Never closed: objects and their code may outlive any one creation.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      return fail(CO_E_ERRORINDLL, "Library of class " + name + " cannot be loaded: " + (why ? why : path.string()));
    }
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, kGetClassObjectSymbol));
  }
  if (!getClassObject)
    return fail(CO_E_ERRORINDLL, "Library " + path.string() + " has no entry point " + kGetClassObjectSymbol);

  IClassFactory* factory = nullptr;
  // Clears any older description, so a description present after the two calls below can only have
  // come from the library.
  takeErrorInfo();
  HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  // A success that yields no factory is reported as E_POINTER; a description the library set is
  // kept rather than replaced.
  if (Failed(hr) || !factory) {
    if (!tlsErrorInfo) fail(Failed(hr) ? hr : E_POINTER, "Library " + path.string() + " does not offer class " + name);
    return Failed(hr) ? hr : E_POINTER;
  }
  hr = factory->CreateInstance(outer, iid, object);
  // The factory reference from getClassObject is released once CreateInstance has run.
  factory->Release();
  if (Failed(hr) && !tlsErrorInfo) {
    if (hr == E_NOINTERFACE)
      fail(hr, "Class " + name + " does not support interface " + formatGuid(iid));
    else
      fail(hr, "Object of class " + name + " cannot be created: " + describe(hr));
  }
  return hr;
}

// Writes the class name as the default value of the CLSID key, and under InprocServer32 writes the
// library path as the default value and sets ThreadingModel to Apartment, in the hive that perUser
// picks.
void registerServer(const CLSID& clsid, std::string_view className, std::string_view libraryPath, bool perUser) {
  const auto hive = perUser ? registry::Hive::CurrentUser : registry::Hive::LocalMachine;
  const std::string key = classKey(clsid);
  registry::write(hive, key, "", className);
  registry::write(hive, key + "\\InprocServer32", "", libraryPath);
  registry::write(hive, key + "\\InprocServer32", "ThreadingModel", "Apartment");
}

void unregisterServer(const CLSID& clsid, bool perUser) {
  const auto hive = perUser ? registry::Hive::CurrentUser : registry::Hive::LocalMachine;
  // The InprocServer32 subkey is removed before its parent key.
  registry::removeKey(hive, classKey(clsid) + "\\InprocServer32");
  registry::removeKey(hive, classKey(clsid));
}

std::filesystem::path registeredLibrary(const CLSID& clsid) {
  // HKEY_CURRENT_USER hides HKEY_LOCAL_MACHINE, as in the merged class view of Windows.
  const std::string key = classKey(clsid) + "\\InprocServer32";
  std::optional<std::string> library = registry::read(registry::Hive::CurrentUser, key, "");
  // A missing or empty value under the current user falls through to the local machine; the value
  // found is passed through mapPath.
  if (!library || library->empty()) library = registry::read(registry::Hive::LocalMachine, key, "");
  if (!library || library->empty()) return {};
  return mapPath(*library);
}

// Loads the library, calls its register or unregister entry point, and returns an empty string on
// success or a message naming the library and the cause. The library is never closed.
std::string registerLibrary(const std::filesystem::path& library, bool unregister) {
  const char* symbol = unregister ? kUnregisterServerSymbol : kRegisterServerSymbol;
  std::error_code ec;
  const auto path = std::filesystem::absolute(library, ec);
  if (ec || !std::filesystem::is_regular_file(path, ec)) return library.string() + ": no such file";
  DllRegisterServerFn entry = nullptr;
  {
    std::lock_guard lock(loaderMutex());
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      return library.string() + ": " + (why ? why : "cannot be loaded");
    }
    entry = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, symbol));
  }
  if (!entry) return library.string() + ": no entry point " + symbol;
  try {
    // check() turns a failing result into ComError, which carries the library's own description
    // when it left one.
    check(entry());
  } catch (const ComError& e) {
    return std::string(symbol) + " in " + path.string() + " failed: " + e.what();
  }
  return {};
}

// Asks the dynamic loader which loaded file holds address. The path is made canonical where
// possible, is otherwise returned as the loader gave it, and is empty when no file is found.
std::string libraryPathOf(const void* address) {
  Dl_info info{};
  if (!::dladdr(address, &info) || !info.dli_fname) return {};
  std::error_code ec;
  auto path = std::filesystem::weakly_canonical(info.dli_fname, ec);
  return ec ? std::string(info.dli_fname) : path.string();
}

}  // namespace host::com
