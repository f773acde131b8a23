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
    Text(0, &ITransData::get_Amount, &ITransData::set_Amount),
    Text(4, &ITransData::get_CurrencyCode, &ITransData::set_CurrencyCode),
    Text(6, &ITransData::get_TransDateTime, &ITransData::set_TransDateTime),
    Int(8, &ITransData::get_CardEntryMode, &ITransData::set_CardEntryMode),
    Text(10, &ITransData::get_PAN, &ITransData::set_PAN),
    Text(11, &ITransData::get_CardExpiryDate, &ITransData::set_CardExpiryDate),
    Text(12, &ITransData::get_TRACK2, &ITransData::set_TRACK2),
    Text(13, &ITransData::get_AuthorizationCode, &ITransData::set_AuthorizationCode),
    Text(14, &ITransData::get_ReferenceNumber, &ITransData::set_ReferenceNumber),
    Text(15, &ITransData::get_ResponseCodeHost, &ITransData::set_ResponseCodeHost),
    Text(19, &ITransData::get_TextResponse, &ITransData::set_TextResponse),
    Text(21, &ITransData::get_TerminalDateTime, &ITransData::set_TerminalDateTime),
    Int(23, &ITransData::get_TrxID, &ITransData::set_TrxID),
    Int(25, &ITransData::get_OperationCode, &ITransData::set_OperationCode),
    Int(26, &ITransData::get_TrxIDCRM, &ITransData::set_TrxIDCRM),
    Text(27, &ITransData::get_CRMID, &ITransData::set_CRMID),
    Int(34, &ITransData::get_OrigOperationCode, &ITransData::set_OrigOperationCode),
    Int(39, &ITransData::get_Status, &ITransData::set_Status),
    Text(47, &ITransData::get_CVV2, &ITransData::set_CVV2),
    Int(53, &ITransData::get_ProcessingFlag, &ITransData::set_ProcessingFlag),
    Int(54, &ITransData::get_TrxIDHost, &ITransData::set_TrxIDHost),
    Text(80, &ITransData::get_CommodityCode, &ITransData::set_CommodityCode),
    Text(81, &ITransData::get_PaymentDetails, &ITransData::set_PaymentDetails),
    Text(82, &ITransData::get_ProviderCode, &ITransData::set_ProviderCode),
    Text(89, &ITransData::get_PathParameters, &ITransData::set_PathParameters),
    Text(90, &ITransData::get_ReceiptData, &ITransData::set_ReceiptData),
    Text(92, &ITransData::get_AmountFee, &ITransData::set_AmountFee),
    Text(93, &ITransData::get_TerminalOutID, &ITransData::set_TerminalOutID),
};

constexpr int kReceiptData = 90;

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
    if (value.empty()) continue;
    if (p.setText) {
      check((request.*p.setText)(Bstr::fromUtf8(value).get()));
    } else {
      check((request.*p.setInt)(vcl::StrToInt(value)));
    }
  }
}

void ReadResponse(ITransData& response, const std::function<void(int id, const std::string&)>& store,
                  const std::function<bool(int id)>& wanted) {
  for (const Property& p : kProperties) {
    if (p.id == kTextResponseId || p.id == kStatusId || (wanted && !wanted(p.id))) continue;
    if (p.getText) {
      Bstr text;
      check((response.*p.getText)(text.out()));
      store(p.id, p.id == kReceiptData ? ReceiptLines(text.toUtf8()) : text.toUtf8());
    } else {
      std::int32_t value = 0;
      check((response.*p.getInt)(&value));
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
  switch (status) {
    case 0: return "Неопределённый статус";
    case 1: return "Одобрено";
    case 13: return "Выполнена аварийная отмена";
    case 16: return "Отказано";
    case 17: return "Выполнено в OFFLINE";
    case 34: return "Нет соединения";
    case 53: return "Операция прервана";
    default: return std::nullopt;
  }
}

std::string ReceiptLines(std::string_view receipt) {
  std::string lines;
  for (const char c : receipt) {
    lines += c;
    if (c == '~') lines += "\r\n";
  }
  return lines;
}

}  // namespace cashdrill
