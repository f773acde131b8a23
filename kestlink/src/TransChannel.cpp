/*
 * Implements the channel object. Connect only records the address and closes any open link. run()
 * connects on demand at the next Exchange, within that exchange's time limit, then exchanges
 * through Link. Exchange copies the outcome into a response record and keeps the status, error
 * code and error text for the Get methods. The exchanging_ flag allows one exchange at a time, and
 * cancelled_ lets Cancel, arriving while an exchange waits, end it.
 */
#include "TransChannel.h"

#include <algorithm>

#include "TransData.h"
#include "host/codec.h"

namespace kestlink {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Private ID by which nothing outside asks for the channel; it has no record of its own.
constexpr IID IID_KestlinkChannel = {0x0E7A4C11, 0x2B6F, 0x4D83, {0x9C, 0x15, 0x7E, 0x02, 0xA1, 0x6B, 0x33, 0x58}};

}  // namespace

// Also answers to the channel's private ID.
HRESULT TransChannel::QueryInterface(const IID& iid, void** object) {
  return query(iid, object, Kestlink_TLB::IID_ITransChannel, IID_KestlinkChannel);
}

// Clears only the error code and text; the status, address and any connection stay.
HRESULT TransChannel::Init(std::int32_t* version) {
  if (!version) return E_POINTER;
  errorCode_ = 0;
  errorText_.clear();
  *version = protocol::kVersion;
  return S_OK;
}

// Closes the link but keeps the address, so the next Exchange connects again.
HRESULT TransChannel::Done() {
  return guarded([&] {
    link_.close();
    return S_OK;
  });
}

// Opens no connection; a null BSTR counts as an empty host, and *result is always 0 on success.
HRESULT TransChannel::Connect(BSTR host, std::int32_t port, std::int32_t flags, std::int32_t* result) {
  if (!result) return E_POINTER;
  if (flags != 0) return fail(E_INVALIDARG, "Connect: the third argument must be 0");
  // Closing the link now would pull it from under the running exchange.
  if (exchanging_) return fail(E_UNEXPECTED, "Connect: an exchange is running on this channel");
  return guarded([&] {
    host_ = Bstr(std::u16string_view(host ? host : u"", SysStringLen(host))).toUtf8();
    port_ = std::to_string(port);  // checked by the link, whose error then ends the exchange
    haveAddress_ = true;
    link_.close();
    *result = 0;
    return S_OK;
  });
}

HRESULT TransChannel::Disconnect() { return Done(); }

// One deadline covers both connecting and exchanging, and left() never goes below zero. With a
// limit of 30 s and a connect taking 4 s, the exchange gets about 26000 ms.
Outcome TransChannel::run(const protocol::Fields& request, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  auto left = [&] { return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - Clock::now())); };
  Outcome outcome;
  if (!link_.connected()) {
    if (!haveAddress_) {
      outcome.status = protocol::status::kNoConnection;
      outcome.errorCode = kErrNotConnected;
      outcome.errorText = host::cp1251::fromUtf8("Адрес сервера не задан");
      return outcome;
    }
    // A connect failure is kept rather than returned at once, so a Cancel that arrived during the
    // connect still takes precedence.
    if (Error error = link_.connect(host_, port_, left())) {
      outcome.status = protocol::status::kNoConnection;
      outcome.errorCode = error.code;
      outcome.errorText = std::move(error.text);
    }
  }
  // Checked after connecting because Cancel may have come while the connect waited. The outcome is
  // reset, so a cancel carries no error code or text.
  if (cancelled_) {
    link_.close();
    outcome = Outcome{};
    outcome.status = protocol::status::kCancelled;
    return outcome;
  }
  if (outcome.errorCode != kErrNone) return outcome;
  return link_.exchange(request, left());
}

HRESULT TransChannel::Exchange(Kestlink_TLB::ITransData** request, Kestlink_TLB::ITransData** response,
                               std::int32_t timeLimit, std::int32_t* result) {
  // *response may be null; a new record is then made for it.
  if (!request || !*request || !response || !result) return fail(E_POINTER, "Exchange: a record argument is missing");
  if (exchanging_) return fail(E_UNEXPECTED, "Exchange: another exchange is running on this channel");
  TransData* req = TransData::of(*request);
  if (!req) return fail(E_INVALIDARG, "Exchange: the request record was not made by Kestlink");
  return guarded([&] {
    // A handler run inside the wait may release the caller's references; these keep
    // the channel and both records alive until the exchange is over.
    ComPtr<IUnknown> selfRef, requestRef, responseRef;
    check(QueryInterface(IID_IUnknown, selfRef.outVoid()));
    check(req->QueryInterface(IID_IUnknown, requestRef.outVoid()));
    if (*response) check((*response)->QueryInterface(IID_IUnknown, responseRef.outVoid()));

    // Clearing cancelled_ here keeps a Cancel from an earlier exchange from carrying over. Cancel
    // ignores calls while no exchange runs.
    exchanging_ = true;
    cancelled_ = false;
    const auto started = Clock::now();
    Outcome outcome;
    try {
      // The time limit is in seconds, and a negative one becomes 0.
      outcome = run(req->transactionFields(), std::chrono::seconds(std::max<std::int32_t>(timeLimit, 0)));
    } catch (...) {
      exchanging_ = false;
      throw;
    }
    exchanging_ = false;

    // A null response, or one not made by Kestlink, is replaced by a new record. The old one is
    // released, and the out-argument takes the new record's reference.
    TransData* resp = TransData::of(*response);
    if (!resp) {
      void* created = nullptr;
      check(createObject<TransData>(Kestlink_TLB::IID_ITransData, &created));
      if (*response) (*response)->Release();
      *response = static_cast<Kestlink_TLB::ITransData*>(created);
      resp = TransData::of(*response);
    }
    // Replaces the record's values wholesale, so fields from an earlier use of the record are
    // dropped before the record-only keys are added.
    resp->values = std::move(outcome.response);
    resp->values[protocol::field::kStatus] = outcome.status;
    resp->values[kKeyErrorCode] = outcome.errorCode;
    resp->values[kKeyErrorText] = outcome.errorText;
    // Milliseconds since the exchange started, clamped to INT32_MAX.
    resp->values[kKeyElapsed] = static_cast<std::int32_t>(
        std::min<long long>(INT32_MAX, std::chrono::duration_cast<milliseconds>(Clock::now() - started).count()));
    resp->values[kKeyServiceAddress] = haveAddress_ ? host_ + ":" + port_ : std::string();

    status_ = outcome.status;
    errorCode_ = outcome.errorCode;
    errorText_ = std::move(outcome.errorText);
    *result = status_;
    return S_OK;
  });
}

HRESULT TransChannel::GetErrorText(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return guarded([&] {
    *text = Bstr::fromCp1251(errorText_).detach();
    return S_OK;
  });
}

HRESULT TransChannel::GetErrorCode(std::int32_t* code) {
  if (!code) return E_POINTER;
  *code = errorCode_;
  return S_OK;
}

HRESULT TransChannel::GetStatus(std::int32_t* status) {
  if (!status) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT TransChannel::IsConnected(std::int32_t* connected) {
  if (!connected) return E_POINTER;
  *connected = link_.connected() ? 1 : 0;
  return S_OK;
}

HRESULT TransChannel::GetVersion(BSTR* text) {
  if (!text) return E_POINTER;
  *text = nullptr;
  return guarded([&] {
    *text = Bstr::fromUtf8("Kestlink 1.0, protocol " + std::to_string(protocol::kVersion)).detach();
    return S_OK;
  });
}

// Only sets the flags while an exchange runs; it returns S_OK either way.
HRESULT TransChannel::Cancel() {
  if (exchanging_) {
    cancelled_ = true;
    link_.cancel();
  }
  return S_OK;
}

}  // namespace kestlink
