// kestpay: one payment through the registered Kestlink classes, as the cash-register
// emulator makes it, printing every property of the response record.
#include <CLI/CLI.hpp>
#include <iostream>

#include "kestlink/Kestlink_TLB.h"
#include "Properties.h"

namespace {

using namespace host::com;
using namespace Kestlink_TLB;

// Creates one registered class through the interface asked for. check turns a failing HRESULT,
// such as an unregistered class, into a ComError that main reports with exit code 1.
template <class T>
ComPtr<T> create(const CLSID& clsid, const IID& iid) {
  ComPtr<T> object;
  check(createInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, object.outVoid()));
  return object;
}

// Texts are printed quoted and numbers bare, e.g. Status = 1 and ReceiptData = "...", the forms
// the console test looks for.
void print(const char* name, const Bstr& text) { std::cout << name << " = \"" << text.toUtf8() << "\"\n"; }
void print(const char* name, std::int32_t number) { std::cout << name << " = " << number << '\n'; }

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Runs one payment through the registered Kestlink classes ($KERROW_PREFIX) and prints the response."};
  std::string host = "127.0.0.1", amount = "1001", currency = "643", terminal = "00000001";
  std::int32_t port = 2000, operation = kestlink::protocol::operation::kPayment, limit = 90;
  app.add_option("--host", host, "address of the payment service")->capture_default_str();
  app.add_option("--port", port, "its port")->capture_default_str();
  app.add_option("--operation", operation, "operation code")->capture_default_str();
  app.add_option("--amount", amount, "amount in minor units")->capture_default_str();
  app.add_option("--currency", currency, "currency code")->capture_default_str();
  app.add_option("--terminal", terminal, "logical terminal ID (CRMID)")->capture_default_str();
  app.add_option("--limit", limit, "time limit in seconds")->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  initialize();
  int rc = 0;
  try {
    ComPtr<ITransData> request = create<ITransData>(CLSID_TransData, IID_ITransData);
    ComPtr<ITransData> response = create<ITransData>(CLSID_TransData, IID_ITransData);
    ComPtr<ITransChannel> channel = create<ITransChannel>(CLSID_TransChannel, IID_ITransChannel);
    check(request->set_Amount(Bstr::fromUtf8(amount).get()));
    check(request->set_CurrencyCode(Bstr::fromUtf8(currency).get()));
    check(request->set_OperationCode(operation));
    check(request->set_CRMID(Bstr::fromUtf8(terminal).get()));
    std::int32_t out = 0;
    check(channel->Init(&out));
    check(channel->Connect(Bstr::fromUtf8(host).get(), port, 0, &out));
    ITransData* req = request.get();
    // The Exchange result is held back so that the error code and text are read and Done is called
    // before check can throw on it.
    const HRESULT exchanged = channel->Exchange(&req, response.inOut(), limit, &out);
    std::int32_t errorCode = 0;
    Bstr errorText;
    check(channel->GetErrorCode(&errorCode));
    check(channel->GetErrorText(errorText.out()));
    check(channel->Done());
    check(exchanged);

// KESTLINK_PROPERTIES expands one of these blocks per property, text or integer, reading it
// through its getter and printing it; key is not used here.
#define KESTPAY_TEXT(Name, key) \
  {                               \
    Bstr value;                   \
    check(response->get_##Name(value.out())); \
    print(#Name, value);          \
  }
#define KESTPAY_INTEGER(Name, key) \
  {                                  \
    std::int32_t value = 0;          \
    check(response->get_##Name(&value)); \
    print(#Name, value);             \
  }
    KESTLINK_PROPERTIES(KESTPAY_TEXT, KESTPAY_INTEGER)
    if (errorCode > 0) {
      std::cerr << "kestpay: error " << errorCode << ": " << errorText.toUtf8() << '\n';
      rc = 2;
    }
  } catch (const ComError& e) {
    std::cerr << "kestpay: " << e.what() << '\n';
    rc = 1;
  }
  // Runs on both paths, after the try block has released the three objects.
  uninitialize();
  return rc;
}
