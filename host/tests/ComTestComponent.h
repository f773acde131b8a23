#pragma once
// The interface of the tiny component the runtime's tests load.
#include "host/com.h"

namespace comtest {

using namespace host::com;

inline constexpr CLSID CLSID_Calc = {0x3C1E0B52, 0x9A4D, 0x4F0E, {0x8B, 0x21, 0x5D, 0x7A, 0x10, 0x42, 0xC3, 0x99}};
inline constexpr IID IID_ICalc = {0x3C1E0B53, 0x9A4D, 0x4F0E, {0x8B, 0x21, 0x5D, 0x7A, 0x10, 0x42, 0xC3, 0x99}};

struct ICalc : IUnknown {
  virtual HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;  // slot 3
  virtual HRESULT Fail(BSTR why) = 0;                                          // slot 4: why as error
  virtual HRESULT Echo(BSTR text, BSTR* copy) = 0;                             // slot 5
  virtual HRESULT Live(std::int32_t* objects) = 0;                             // slot 6: objects alive
};

}  // namespace comtest
