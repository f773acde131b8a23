/*
 * Tests the COM runtime: GUID text, Bstr conversions, per-thread apartment counts, and the guarded
 * wrapper that turns exceptions into HRESULTs. Most tests create objects from registry entries
 * that point at shared libraries. The Creation fixture initializes an apartment around each test
 * and holds a ScopedPrefix whose path locates the drive folders. The component built from
 * com_test_component.cpp serves CLSID_Calc, and HOST_COM_LIBRARY stands for a library without an
 * entry point.
 */
#include "host/com.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "ComTestComponent.h"
#include "TempDir.h"
#include "host/com_object.h"
#include "host/registry.h"

namespace {

using namespace host::com;
using comtest::CLSID_Calc;
using comtest::IID_ICalc;
using comtest::ICalc;
using host::registry::Hive;

// CLSID_Calc in registry text form; the key's unnamed value holds the library path.
const std::string kCalcKey = "Software\\Classes\\CLSID\\{3C1E0B52-9A4D-4F0E-8B21-5D7A1042C399}\\InprocServer32";

TEST(Guid, ParsesAndFormats) {
  auto g = parseGuid("{69aba4af-536D-497D-A0D7-6956AEA24CF5}");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Data1, 0x69ABA4AFu);
  EXPECT_EQ(g->Data4[7], 0xF5);
  // Mixed-case input parses, and formatting writes upper case.
  EXPECT_EQ(formatGuid(*g), "{69ABA4AF-536D-497D-A0D7-6956AEA24CF5}");
  EXPECT_EQ(formatGuid(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
  // Each is rejected: empty, no braces, a short last group, a misplaced dash, a non-hex G, and a
  // trailing character.
  for (const char* bad : {"", "69ABA4AF-536D-497D-A0D7-6956AEA24CF5", "{69ABA4AF-536D-497D-A0D7-6956AEA24CF}",
                          "{69ABA4AF-536D-497D-A0D76956AEA24CF5-}", "{69ABA4AG-536D-497D-A0D7-6956AEA24CF5}",
                          "{69ABA4AF-536D-497D-A0D7-6956AEA24CF5}x"})
    EXPECT_FALSE(parseGuid(bad)) << bad;
}

TEST(Bstr, KeepsItsLengthAndConverts) {
  // The length is stored with the string, so the embedded zero is kept and the string has three
  // characters, not one.
  Bstr withZero(std::u16string_view(u"a\0b", 3));
  EXPECT_EQ(SysStringLen(withZero.get()), 3u);
  EXPECT_EQ(withZero.get()[3], 0);  // terminated after its length
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(Bstr().toUtf8(), "");

  std::string all;
  // Every byte from 1 to 255 survives the round trip through UTF-16.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  Bstr wide = Bstr::fromCp1251(all);
  EXPECT_EQ(SysStringLen(wide.get()), 255u);
  EXPECT_EQ(wide.toCp1251(), all);
  EXPECT_EQ(Bstr::fromCp1251("\xCE\xE4\xEE\xE1\xF0\xE5\xED\xEE").view(), u"Одобрено");

  Bstr emoji = Bstr::fromUtf8("x\xF0\x9F\x98\x80y");  // outside the basic plane: a surrogate pair
  // Four UTF-16 units: x, the two surrogates, and y.
  EXPECT_EQ(SysStringLen(emoji.get()), 4u);
  EXPECT_EQ(emoji.toUtf8(), "x\xF0\x9F\x98\x80y");
  // cp1251 has no such character, so the whole surrogate pair becomes a single '?'.
  EXPECT_EQ(emoji.toCp1251(), "x?y");
  Bstr lone(std::u16string_view(u"a\xD800" "b", 3));
  // A lone surrogate becomes U+FFFD, bytes EF BF BD, in UTF-8, and '?' in cp1251.
  EXPECT_EQ(lone.toUtf8(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(lone.toCp1251(), "a?b");
  EXPECT_EQ(Bstr::fromUtf8("a\xC3").view(), u"a\uFFFD");  // a cut sequence
}

TEST(Apartment, CountsPerThreadAndKeepsItsModel) {
  // A fresh thread, so its apartment count starts at zero whatever the main thread has done.
  std::thread([] {
    void* object = nullptr;
    EXPECT_EQ(createInstance(CLSID_Calc, nullptr, CLSCTX_INPROC_SERVER, IID_ICalc, &object), CO_E_NOTINITIALIZED);
    EXPECT_THROW(check(CO_E_NOTINITIALIZED), ComError);
    EXPECT_EQ(initialize(), S_OK);
    // The same model again gives S_FALSE and one more count. A different model is refused and not
    // counted, so two uninitialize calls bring the count to zero and MTA is then accepted.
    EXPECT_EQ(initialize(COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(initialize(COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    uninitialize();
    uninitialize();
    EXPECT_EQ(initialize(COINIT_MULTITHREADED), S_OK);
    uninitialize();
  }).join();
}

TEST(Guarded, NoExceptionLeavesAMethod) {
  EXPECT_EQ(guarded([] { return S_FALSE; }), S_FALSE);
  // A std::exception's message becomes the thread's error info, which takeErrorInfo returns.
  EXPECT_EQ(guarded([]() -> HRESULT { throw std::runtime_error("Нет бумаги"); }), E_FAIL);
  EXPECT_EQ(takeErrorInfo(), u"Нет бумаги");
  EXPECT_EQ(guarded([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(guarded([]() -> HRESULT { throw 7; }), E_FAIL);
}

class Creation : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(initialize(), S_OK); }
  void TearDown() override { uninitialize(); }

  // The result of creating the test class and, when it fails, the text check() throws.
  std::pair<HRESULT, std::string> create(ComPtr<ICalc>& calc, const IID& iid = IID_ICalc,
                                         std::uint32_t context = 5) {
    // Returns the HRESULT together with check's text, after confirming that ComError carries the
    // same code.
    HRESULT hr = createInstance(CLSID_Calc, nullptr, context, iid, calc.outVoid());
    try {
      check(hr);
    } catch (const ComError& e) {
      EXPECT_EQ(e.result(), hr);
      return {hr, e.what()};
    }
    return {hr, ""};
  }

  host::testing::ScopedPrefix prefix_;
};

TEST_F(Creation, FailuresCarryAClearText) {
  host::testing::TempDir dir;
  host::testing::writeBytes(dir / "notalib.so", "plain text");
  // Formats as {00000001-0002-0003-0405-060708090A0B}: Data1 is 1, then 2 and 3, then the eight
  // bytes 4 to 11.
  const IID otherIid = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  struct Case {
    const char* what;
    std::string library;  // registered path; empty: nothing registered
    IID iid;
    HRESULT hr;
    std::string text;
  } cases[] = {
      {"unregistered", "", IID_ICalc, REGDB_E_CLASSNOTREG,
       "Class {3C1E0B52-9A4D-4F0E-8B21-5D7A1042C399} is not registered"},
      {"missing library", (dir / "gone.so").string(), IID_ICalc, CO_E_DLLNOTFOUND,
       "Library of class {3C1E0B52-9A4D-4F0E-8B21-5D7A1042C399} not found: " + (dir / "gone.so").string()},
      {"not a library", (dir / "notalib.so").string(), IID_ICalc, CO_E_ERRORINDLL, "cannot be loaded: "},
      {"no entry point", HOST_COM_LIBRARY, IID_ICalc, CO_E_ERRORINDLL, "has no entry point DllGetClassObject"},
      {"no such interface", COM_TEST_COMPONENT, otherIid, E_NOINTERFACE,
       "does not support interface {00000001-0002-0003-0405-060708090A0B}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with no registration, so an earlier case's library cannot leak into the
    // next one.
    host::registry::removeKey(Hive::LocalMachine, kCalcKey);
    if (!c.library.empty()) host::registry::write(Hive::LocalMachine, kCalcKey, "", c.library);
    ComPtr<ICalc> calc;
    auto [hr, text] = create(calc, c.iid);
    EXPECT_EQ(hr, c.hr);
    // Matched as a substring, because the loader's own message follows "cannot be loaded: ".
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    // A failed creation leaves the pointer null.
    EXPECT_FALSE(calc);
  }
}

TEST_F(Creation, ClassNotInItsLibraryAndOutOfProcessOnly) {
  // Differs from CLSID_Calc only in its last byte, and the component's DllGetClassObject answers
  // only CLSID_Calc.
  const CLSID other = {0x3C1E0B52, 0x9A4D, 0x4F0E, {0x8B, 0x21, 0x5D, 0x7A, 0x10, 0x42, 0xC3, 0x00}};
  registerServer(other, "Other", COM_TEST_COMPONENT);
  void* object = nullptr;
  EXPECT_EQ(createInstance(other, nullptr, 5, IID_IUnknown, &object), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(object, nullptr);
  EXPECT_NE(takeErrorInfo().value_or(u"").find(u"does not offer class"), std::u16string::npos);

  registerServer(CLSID_Calc, "Calc", COM_TEST_COMPONENT);
  ComPtr<ICalc> calc;
  // Only an in-process server is registered, so a request for a local server finds no class.
  EXPECT_EQ(create(calc, IID_ICalc, CLSCTX_LOCAL_SERVER).first, REGDB_E_CLASSNOTREG);
}

TEST_F(Creation, CurrentUserHidesLocalMachineAndDrivePathsMap) {
  // LocalMachine points nowhere. Success below shows that CurrentUser is read first and that
  // C:\Com\calc.so maps into the prefix's dosdevices/c: folder.
  host::registry::write(Hive::LocalMachine, kCalcKey, "", "/nowhere/calc.so");
  auto drive = prefix_.path() / "dosdevices" / "c:" / "Com";
  std::filesystem::create_directories(drive);
  std::filesystem::copy_file(COM_TEST_COMPONENT, drive / "calc.so");
  host::registry::write(Hive::CurrentUser, kCalcKey, "", "C:\\Com\\calc.so");
  ComPtr<ICalc> calc;
  EXPECT_EQ(create(calc).first, S_OK);
  ASSERT_TRUE(calc);
}

TEST_F(Creation, CallsReferencesAndTheSafeCallRule) {
  registerServer(CLSID_Calc, "Calc", COM_TEST_COMPONENT);
  EXPECT_EQ(host::registry::read(Hive::LocalMachine, kCalcKey, "ThreadingModel"), "Apartment");
  ComPtr<ICalc> calc;
  ASSERT_EQ(create(calc).first, S_OK);

  std::int32_t value = 0;
  check(calc->Add(40, 2, &value));
  EXPECT_EQ(value, 42);
  Bstr copy;
  check(calc->Echo(Bstr::fromUtf8("Нет соединения").get(), copy.out()));
  EXPECT_EQ(copy.toUtf8(), "Нет соединения");

  // Another reference through IUnknown; the object goes with the last one.
  {
    ComPtr<IUnknown> unknown;
    check(calc->QueryInterface(IID_IUnknown, unknown.outVoid()));
    check(calc->Live(&value));
    // The IUnknown reference adds a count to the same object; it does not make a new object.
    EXPECT_EQ(value, 1);
  }
  ComPtr<ICalc> second;
  ASSERT_EQ(create(second).first, S_OK);
  check(calc->Live(&value));
  // Two Calc objects are now alive, and releasing second destroys one of them.
  EXPECT_EQ(value, 2);
  second.reset();
  check(calc->Live(&value));
  EXPECT_EQ(value, 1);

  try {
    check(calc->Fail(Bstr::fromUtf8("Терминал занят").get()));
    ADD_FAILURE() << "no exception";
  } catch (const ComError& e) {
    EXPECT_EQ(e.result(), E_FAIL);
    // check throws with the text that Fail stored as error info.
    EXPECT_STREQ(e.what(), "Терминал занят");
  }
  // A failure nobody checked leaves its text behind; the next checked success clears it,
  // so a later failure without a text of its own is not misreported.
  EXPECT_EQ(calc->Fail(Bstr::fromUtf8("stale").get()), E_FAIL);
  // This checked success clears the text of "stale", which nobody checked.
  check(calc->Add(1, 1, &value));
  try {
    check(E_ABORT);
  } catch (const ComError& e) {
    EXPECT_STREQ(e.what(), "Operation aborted");
  }

  unregisterServer(CLSID_Calc);
  // unregisterServer removes both the InprocServer32 key and the class key above it.
  EXPECT_FALSE(host::registry::values(Hive::LocalMachine, kCalcKey));
  EXPECT_FALSE(host::registry::values(Hive::LocalMachine, "Software\\Classes\\CLSID\\{3C1E0B52-9A4D-4F0E-8B21-5D7A1042C399}"));
}

}  // namespace
