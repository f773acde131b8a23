#pragma once
// Component objects on Linux: class and interface IDs, result codes, reference-counted
// interfaces, automation strings, error information and creation by class ID through
// the prefix registry. The runtime lives in one shared library (host_com) so that a
// program and the components it loads share the per-thread state (apartment, error
// information) and free each other's strings.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace host::com {

// ---- result codes ----------------------------------------------------------------

using HRESULT = std::int32_t;

constexpr HRESULT hresult(std::uint32_t bits) { return static_cast<HRESULT>(bits); }
constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
constexpr bool Failed(HRESULT hr) { return hr < 0; }

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
inline constexpr HRESULT E_POINTER = hresult(0x80004003);
inline constexpr HRESULT E_ABORT = hresult(0x80004004);
inline constexpr HRESULT E_FAIL = hresult(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresult(0x80040111);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
inline constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
inline constexpr HRESULT CO_E_DLLNOTFOUND = hresult(0x800401F8);
inline constexpr HRESULT CO_E_ERRORINDLL = hresult(0x800401F9);
inline constexpr HRESULT RPC_E_CHANGED_MODE = hresult(0x80010106);
inline constexpr HRESULT SELFREG_E_CLASS = hresult(0x80040201);

// ---- class and interface IDs -------------------------------------------------------

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::array<std::uint8_t, 8> Data4;
  friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// "{69ABA4AF-536D-497D-A0D7-6956AEA24CF5}", braces required, hex digits of either case.
std::optional<GUID> parseGuid(std::string_view text);
// Upper-case hex in braces, the form the registry keys use.
std::string formatGuid(const GUID& guid);

// ---- interfaces ------------------------------------------------------------------

// Interfaces are abstract classes without a virtual destructor: slot N of the table is
// the N-th virtual function declared, counting the base interfaces first.
struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;  // slot 0
  virtual std::uint32_t AddRef() = 0;                                  // slot 1
  virtual std::uint32_t Release() = 0;                                 // slot 2
};

// Late binding is described through opaque records; components of this system are
// called early-bound through their slots.
struct ITypeInfo;
struct DISPPARAMS;
struct VARIANT;
struct EXCEPINFO;
using DISPID = std::int32_t;
using LCID = std::uint32_t;

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;                          // slot 3
  virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, ITypeInfo** info) = 0;  // slot 4
  virtual HRESULT GetIDsOfNames(const IID& iid, char16_t** names, std::uint32_t count, LCID lcid,
                                DISPID* ids) = 0;                                      // slot 5
  virtual HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* exception, std::uint32_t* argError) = 0;  // slot 6
};

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) = 0;  // slot 3
  virtual HRESULT LockServer(int lock) = 0;                                             // slot 4
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The entry point every component library exports, and its registration pair.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** object);
using DllRegisterServerFn = HRESULT (*)();
inline constexpr const char* kGetClassObjectSymbol = "DllGetClassObject";
inline constexpr const char* kRegisterServerSymbol = "DllRegisterServer";
inline constexpr const char* kUnregisterServerSymbol = "DllUnregisterServer";

// ---- automation strings ---------------------------------------------------------

// UTF-16 text with its length stored in front of the characters and a terminating zero;
// a null BSTR is the empty text. Whoever receives a BSTR through an out-argument frees it.
using BSTR = char16_t*;

BSTR SysAllocStringLen(const char16_t* text, std::uint32_t length);  // null text: zeroed
BSTR SysAllocString(const char16_t* text);
void SysFreeString(BSTR text);
std::uint32_t SysStringLen(BSTR text);

// Owns one BSTR; what the programs hold automation strings in.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::u16string_view text);
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  Bstr(Bstr&& other) noexcept : text_(other.detach()) {}
  Bstr& operator=(Bstr&& other) noexcept;
  ~Bstr() { SysFreeString(text_); }

  // Windows-1251 bytes and UTF-8 text to and from an automation string.
  static Bstr fromCp1251(std::string_view bytes);
  static Bstr fromUtf8(std::string_view utf8);
  std::string toCp1251() const;  // a character outside the code page becomes '?'
  std::string toUtf8() const;    // an unpaired surrogate becomes U+FFFD

  BSTR get() const { return text_; }
  BSTR* out();  // frees the current text, for an out-argument
  BSTR detach();
  std::u16string_view view() const { return {text_ ? text_ : u"", SysStringLen(text_)}; }

 private:
  BSTR text_ = nullptr;
};

// ---- error information and the safe-call rule ------------------------------------

// A component states why its call failed before it returns the failing result; the
// description belongs to the calling thread until it is taken.
void setErrorInfo(std::u16string_view description);
std::optional<std::u16string> takeErrorInfo();
// setErrorInfo and the result to return, for one-line failures inside components.
HRESULT fail(HRESULT hr, std::string_view utf8Description);

class ComError : public std::runtime_error {
 public:
  ComError(HRESULT hr, const std::string& message) : std::runtime_error(message), hr_(hr) {}
  HRESULT result() const { return hr_; }

 private:
  HRESULT hr_;
};

// The safe-call rule: a failing result throws ComError carrying the error description
// (or a text for the code when the component gave none). A successful result clears any
// description left over from an earlier, unchecked failure.
void check(HRESULT hr);
std::string describe(HRESULT hr);

// ---- apartments and creation ----------------------------------------------------

inline constexpr std::uint32_t COINIT_APARTMENTTHREADED = 0x2;
inline constexpr std::uint32_t COINIT_MULTITHREADED = 0x0;
inline constexpr std::uint32_t CLSCTX_INPROC_SERVER = 0x1;
inline constexpr std::uint32_t CLSCTX_LOCAL_SERVER = 0x4;

// Per thread, counted: S_OK the first time, S_FALSE again with the same model,
// RPC_E_CHANGED_MODE with another one. Each success is matched by one uninitialize().
HRESULT initialize(std::uint32_t model = COINIT_APARTMENTTHREADED);
void uninitialize();

// Looks the class up under Software\Classes\CLSID\{...}\InprocServer32 (HKEY_CURRENT_USER,
// then HKEY_LOCAL_MACHINE), loads the library its default value names and asks its class
// object for the interface. Only in-process servers exist here; a library stays loaded
// for the life of the process. Every failure sets an error description.
HRESULT createInstance(const CLSID& clsid, IUnknown* outer, std::uint32_t context, const IID& iid, void** object);

// Writes and removes the keys of an in-process class in HKEY_LOCAL_MACHINE (or
// HKEY_CURRENT_USER when perUser): the class name, the library path and the threading model.
void registerServer(const CLSID& clsid, std::string_view className, std::string_view libraryPath,
                    bool perUser = false);
void unregisterServer(const CLSID& clsid, bool perUser = false);

// The library registered for the class (HKEY_CURRENT_USER first) as a native path; empty
// when the class is not registered.
std::filesystem::path registeredLibrary(const CLSID& clsid);

// Loads a component library and calls its DllRegisterServer (DllUnregisterServer when
// `unregister`). Returns "" on success, otherwise the reason, starting with the library.
std::string registerLibrary(const std::filesystem::path& library, bool unregister = false);

// The path of the shared library that holds `address` (a function of that library).
std::string libraryPathOf(const void* address);

// Holds one interface reference and releases it.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { reset(); }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** out() {
    reset();
    return &p_;
  }
  void** outVoid() { return reinterpret_cast<void**>(out()); }
  // The held reference for an in/out argument: the callee may release it and put another.
  T** inOut() { return &p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace host::com
