// A tiny in-process component for the runtime's tests.
#include "ComTestComponent.h"
#include "host/com_object.h"

namespace {

using namespace comtest;

// Counts live Calc objects across all instances: the constructor adds one, the destructor takes
// one away, and Live reports the value.
std::atomic<int> liveObjects{0};

class Calc final : public RefCounted<ICalc> {
 public:
  Calc() { ++liveObjects; }
  ~Calc() override { --liveObjects; }

  HRESULT QueryInterface(const IID& iid, void** object) override {
    if (!object) return E_POINTER;
    // Both IIDs hand out the same ICalc pointer, with one more reference.
    if (iid == IID_IUnknown || iid == IID_ICalc) {
      AddRef();
      *object = static_cast<ICalc*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
    if (!sum) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
  HRESULT Fail(BSTR why) override {
    setErrorInfo({why ? why : u"", SysStringLen(why)});
    return E_FAIL;
  }
  HRESULT Echo(BSTR text, BSTR* copy) override {
    if (!copy) return E_POINTER;
    *copy = SysAllocStringLen(text, SysStringLen(text));
    return S_OK;
  }
  HRESULT Live(std::int32_t* objects) override {
    *objects = liveObjects;
    return S_OK;
  }
};

ClassFactory calcFactory(&createObject<Calc>);

}  // namespace

extern "C" HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_Calc) return CLASS_E_CLASSNOTAVAILABLE;
  return calcFactory.QueryInterface(iid, object);
}
