/*
 * Wraps the payment component's COM calls for one transaction and reads back its outcome. Create
 * builds the record and channel objects, and Connect opens the channel. Exchange sends a request
 * and takes back the response record. ReadResponseFields turns that response into a status, a
 * result text and stored field texts. Every HRESULT goes through check, so a failing call throws
 * instead of returning. The order the callers follow is creation, Connect, FillRequest on the
 * request, Exchange, and then ReadResponseFields and ChannelError.
 */
#include "core/Exchange.h"

#include <stdexcept>

#include "core/Record.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

using host::com::Bstr;
using host::com::check;
using host::com::HRESULT;

namespace {

// The object may run in process or as a local server. It is asked for IUnknown first, and the
// wanted interface comes from QueryInterface, so a class that lacks that interface throws at the
// second check.
template <class T>
ComPtr<T> Create(const host::com::CLSID& clsid, const host::com::IID& iid) {
  ComPtr<host::com::IUnknown> unknown;
  check(host::com::createInstance(clsid, nullptr, host::com::CLSCTX_INPROC_SERVER | host::com::CLSCTX_LOCAL_SERVER,
                                  host::com::IID_IUnknown, unknown.outVoid()));
  ComPtr<T> object;
  check(unknown->QueryInterface(iid, object.outVoid()));
  return object;
}

}  // namespace

ComPtr<ITransData> CreateRecord() { return Create<ITransData>(Kestlink_TLB::CLSID_TransData, Kestlink_TLB::IID_ITransData); }

ComPtr<ITransChannel> CreateChannel() {
  return Create<ITransChannel>(Kestlink_TLB::CLSID_TransChannel, Kestlink_TLB::IID_ITransChannel);
}

void Connect(ITransChannel& channel, const std::string& host, const std::string& port) {
  // The out-values of Init and Connect are never read.
  std::int32_t unused = 0;
  check(channel.Init(&unused));
  check(channel.Connect(Bstr::fromUtf8(host).get(), vcl::StrToInt(port), 0, &unused));
}

void Exchange(ITransChannel& channel, ITransData& request, ComPtr<ITransData>& response, int timeLimit) {
  ITransData* requestRef = &request;
  ITransData* responseRef = response.get();
  responseRef->AddRef();  // in/out: the call may release it and hand back another record
  std::int32_t unused = 0;
  const HRESULT exchanged = channel.Exchange(&requestRef, &responseRef, timeLimit, &unused);
  *response.out() = responseRef;
  check(exchanged);
  // This turns a call that reported success but left a null record in the slot into an error.
  if (!response) throw std::runtime_error("The payment component returned no response record");
}

int SecondsLeftAfter(std::chrono::steady_clock::duration elapsed, int timeLimit) {
  // duration_cast truncates to whole seconds. With timeLimit 30 and 12.7 s elapsed, shown is 12
  // and the result is 30 - 12 - 1 = 17; with 30 s or more elapsed it is -1.
  const auto shown = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  return shown >= timeLimit ? -1 : static_cast<int>(timeLimit - shown - 1);
}

Reading ReadResponseFields(ITransData& response, int secondsLeft,
                           const std::function<void(int id, const std::string&)>& store,
                           const std::function<bool(int id)>& wanted) {
  Reading reading;
  reading.status = ReadStatus(response);
  reading.statusText = StatusTextOf(reading.status);
  bool readAll = true;
  // Status 0 or 34 with the countdown at 0 or below is a time-out: its text replaces the status
  // text and no fields are read. Otherwise 34 and 53 keep their status text but also read no
  // fields.
  if ((reading.status == status::kUndetermined || reading.status == status::kNoConnection) && secondsLeft <= 0) {
    reading.statusText = "Превышено время ожидания";
    readAll = false;
  } else if (reading.status == status::kNoConnection || reading.status == status::kCancelled) {
    readAll = false;
  }
  if (readAll) ReadResponse(response, store, wanted);
  // TextResponse and Status are stored last and in every case, Status as its decimal number.
  store(field::kTextResponse, ReadTextResponse(response));
  store(field::kStatus, std::to_string(reading.status));
  return reading;
}

std::optional<std::string> ChannelError(ITransChannel& channel) {
  std::int32_t errorCode = 0;
  check(channel.GetErrorCode(&errorCode));
  // A code of 0 or below means no error, and the text is then not fetched.
  if (errorCode <= 0) return std::nullopt;
  Bstr errorText;
  check(channel.GetErrorText(errorText.out()));
  return errorText.toUtf8();
}

std::string ErrorWithResult(const std::string& error, const std::string& statusText) {
  // An error "E" with result "R" gives "E ( R )".
  return error + " ( " + statusText + " )";
}

}  // namespace cashdrill
