/*
 * Moves field values between the emulator's text form and the payment component's record object.
 * kProperties maps each field ID to the record's getter and setter, either text (BSTR) or 32-bit
 * integer. FillRequest and ReadResponse walk that table in the same ascending order, converting
 * text through UTF-8 and integers through vcl::StrToInt or std::to_string. Status and TextResponse
 * are read separately by ReadStatus and ReadTextResponse. Every accessor's HRESULT goes through
 * check, so a failure throws part way, with the fields before it already written or stored.
 */
#include "core/Record.h"

#include "host/com.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

using host::com::Bstr;
using host::com::BSTR;
using host::com::check;
using host::com::HRESULT;
using Kestlink_TLB::ITransData;

namespace {

// One property of the record: a text or an integer, by its accessors' slots.
struct Property {
  int id;
  // Text and Int each set exactly one pair of slots and leave the other pair null. FillRequest and
  // ReadResponse pick the kind by whether the text slot is set.
  HRESULT (ITransData::*getText)(BSTR*) = nullptr;
  HRESULT (ITransData::*setText)(BSTR) = nullptr;
  HRESULT (ITransData::*getInt)(std::int32_t*) = nullptr;
  HRESULT (ITransData::*setInt)(std::int32_t) = nullptr;
};

constexpr Property Text(int id, HRESULT (ITransData::*get)(BSTR*), HRESULT (ITransData::*set)(BSTR)) {
  return {id, get, set, nullptr, nullptr};
}
constexpr Property Int(int id, HRESULT (ITransData::*get)(std::int32_t*), HRESULT (ITransData::*set)(std::int32_t)) {
  return {id, nullptr, nullptr, get, set};
}

// In ascending field ID, the order in which requests are written and responses read.
constexpr Property kProperties[] = {
    Text(field::kAmount, &ITransData::get_Amount, &ITransData::set_Amount),
    Text(field::kCurrencyCode, &ITransData::get_CurrencyCode, &ITransData::set_CurrencyCode),
    Text(field::kTransDateTime, &ITransData::get_TransDateTime, &ITransData::set_TransDateTime),
    Int(field::kCardEntryMode, &ITransData::get_CardEntryMode, &ITransData::set_CardEntryMode),
    Text(field::kPAN, &ITransData::get_PAN, &ITransData::set_PAN),
    Text(field::kCardExpiryDate, &ITransData::get_CardExpiryDate, &ITransData::set_CardExpiryDate),
    Text(field::kTRACK2, &ITransData::get_TRACK2, &ITransData::set_TRACK2),
    Text(field::kAuthorizationCode, &ITransData::get_AuthorizationCode, &ITransData::set_AuthorizationCode),
    Text(field::kReferenceNumber, &ITransData::get_ReferenceNumber, &ITransData::set_ReferenceNumber),
    Text(field::kResponseCodeHost, &ITransData::get_ResponseCodeHost, &ITransData::set_ResponseCodeHost),
    Text(field::kTextResponse, &ITransData::get_TextResponse, &ITransData::set_TextResponse),
    Text(field::kTerminalDateTime, &ITransData::get_TerminalDateTime, &ITransData::set_TerminalDateTime),
    Int(field::kTrxID, &ITransData::get_TrxID, &ITransData::set_TrxID),
    Int(field::kOperationCode, &ITransData::get_OperationCode, &ITransData::set_OperationCode),
    Int(field::kTrxIDCRM, &ITransData::get_TrxIDCRM, &ITransData::set_TrxIDCRM),
    Text(field::kCRMID, &ITransData::get_CRMID, &ITransData::set_CRMID),
    Int(field::kOrigOperationCode, &ITransData::get_OrigOperationCode, &ITransData::set_OrigOperationCode),
    Int(field::kStatus, &ITransData::get_Status, &ITransData::set_Status),
    Text(field::kCVV2, &ITransData::get_CVV2, &ITransData::set_CVV2),
    Int(field::kProcessingFlag, &ITransData::get_ProcessingFlag, &ITransData::set_ProcessingFlag),
    Int(field::kTrxIDHost, &ITransData::get_TrxIDHost, &ITransData::set_TrxIDHost),
    Text(field::kCommodityCode, &ITransData::get_CommodityCode, &ITransData::set_CommodityCode),
    Text(field::kPaymentDetails, &ITransData::get_PaymentDetails, &ITransData::set_PaymentDetails),
    Text(field::kProviderCode, &ITransData::get_ProviderCode, &ITransData::set_ProviderCode),
    Text(field::kPathParameters, &ITransData::get_PathParameters, &ITransData::set_PathParameters),
    Text(field::kReceiptData, &ITransData::get_ReceiptData, &ITransData::set_ReceiptData),
    Text(field::kAmountFee, &ITransData::get_AmountFee, &ITransData::set_AmountFee),
    Text(field::kTerminalOutID, &ITransData::get_TerminalOutID, &ITransData::set_TerminalOutID),
};

// This runs at compile time: every property given integer accessors must be one that
// IsIntegerField names, and every field IsIntegerField names must have integer accessors.
constexpr bool IntegersAgree() {
  for (const Property& p : kProperties)
    if ((p.setInt != nullptr) != IsIntegerField(p.id)) return false;
  return true;
}
static_assert(IntegersAgree(), "IsIntegerField must name exactly the integer properties of the record");

}  // namespace

void FillRequest(ITransData& request, const std::function<std::string(int id)>& requestValue) {
  for (const Property& p : kProperties) {
    const std::string value = requestValue(p.id);
    // An empty value leaves the property untouched in the request; anything else, a single blank
    // included, is written.
    if (value.empty()) continue;
    if (p.setText) {
      check((request.*p.setText)(Bstr::fromUtf8(value).get()));
    } else {
      // Integer text goes through vcl::StrToInt, which throws on text that is no number, after the
      // earlier properties are already set.
      check((request.*p.setInt)(vcl::StrToInt(value)));
    }
  }
}

void ReadResponse(ITransData& response, const std::function<void(int id, const std::string&)>& store,
                  const std::function<bool(int id)>& wanted) {
  for (const Property& p : kProperties) {
    // TextResponse and Status are skipped because ReadResponseFields stores them itself in every
    // case. When wanted is empty, all other properties are read.
    if (p.id == field::kTextResponse || p.id == field::kStatus || (wanted && !wanted(p.id))) continue;
    if (p.getText) {
      Bstr text;
      check((response.*p.getText)(text.out()));
      // ReceiptData is stored with a line break after each '~', as ReceiptLines produces.
      store(p.id, p.id == field::kReceiptData ? ReceiptLines(text.toUtf8()) : text.toUtf8());
    } else {
      std::int32_t value = 0;
      check((response.*p.getInt)(&value));
      // Integers are stored as decimal text: a CardEntryMode of 3 becomes "3".
      store(p.id, std::to_string(value));
    }
  }
}

std::string ReadTextResponse(ITransData& response) {
  Bstr text;
  check(response.get_TextResponse(text.out()));
  return text.toUtf8();
}

std::int32_t ReadStatus(ITransData& response) {
  std::int32_t status = 0;
  check(response.get_Status(&status));
  return status;
}

std::optional<std::string> StatusTextOf(std::int32_t status) {
  // Any status outside these seven has no text and gives nullopt.
  switch (status) {
    case status::kUndetermined: return "Неопределённый статус";
    case status::kApproved: return "Одобрено";
    case status::kAutoReversal: return "Выполнена аварийная отмена";
    case status::kDeclined: return "Отказано";
    case status::kApprovedOffline: return "Выполнено в OFFLINE";
    case status::kNoConnection: return "Нет соединения";
    case status::kCancelled: return "Операция прервана";
    default: return std::nullopt;
  }
}

std::string ReceiptLines(std::string_view receipt) {
  std::string lines;
  for (const char c : receipt) {
    lines += c;
    // The '~' itself is kept, so "A~B" becomes "A~\r\nB", and a receipt without '~' comes back
    // unchanged.
    if (c == '~') lines += "\r\n";
  }
  return lines;
}

}  // namespace cashdrill
