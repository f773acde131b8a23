#pragma once
// The fields a frame carries: every field ID, operation code and status of the wire by
// name, the type of each ID, and one way to read a field of a decoded frame. Both ends of
// the link, their callers and their tests name the wire's numbers from here.
#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace kestlink::protocol {

// The transaction fields, IDs 0..99, by the names of the record's properties.
namespace field {
inline constexpr int kAmount = 0;
inline constexpr int kCurrencyCode = 4;
inline constexpr int kTransDateTime = 6;
inline constexpr int kCardEntryMode = 8;
inline constexpr int kPAN = 10;
inline constexpr int kCardExpiryDate = 11;
inline constexpr int kTRACK2 = 12;
inline constexpr int kAuthorizationCode = 13;
inline constexpr int kReferenceNumber = 14;
inline constexpr int kResponseCodeHost = 15;
inline constexpr int kTextResponse = 19;
inline constexpr int kTerminalDateTime = 21;
inline constexpr int kTrxID = 23;
inline constexpr int kOperationCode = 25;
inline constexpr int kTrxIDCRM = 26;
inline constexpr int kCRMID = 27;
inline constexpr int kOrigOperationCode = 34;
inline constexpr int kStatus = 39;
inline constexpr int kCVV2 = 47;
inline constexpr int kProcessingFlag = 53;
inline constexpr int kTrxIDHost = 54;
inline constexpr int kCommodityCode = 80;
inline constexpr int kPaymentDetails = 81;
inline constexpr int kProviderCode = 82;
inline constexpr int kPathParameters = 89;
inline constexpr int kReceiptData = 90;
inline constexpr int kAmountFee = 92;
inline constexpr int kTerminalOutID = 93;
}  // namespace field

// The frame-level fields, which carry errors.
inline constexpr int kErrorCode = 100;  // integer, above 0 when set
inline constexpr int kErrorText = 101;  // text

// Values of OperationCode (and OrigOperationCode).
namespace operation {
inline constexpr std::int32_t kPayment = 1;
inline constexpr std::int32_t kCashWithdrawal = 2;
inline constexpr std::int32_t kCredit = 3;
inline constexpr std::int32_t kCancel = 4;  // of a debit or, by OrigOperationCode, of a credit
inline constexpr std::int32_t kBalance = 13;
inline constexpr std::int32_t kLinkCheck = 26;
inline constexpr std::int32_t kRefund = 29;
inline constexpr std::int32_t kSettlement = 59;
inline constexpr std::int32_t kUtilityPayment = 61;
inline constexpr std::int32_t kThirdPartyPayment = 62;
inline constexpr std::int32_t kCreditVoucher = 71;
inline constexpr std::int32_t kGetParameters = 79;
inline constexpr std::int32_t kLoadParameters = 80;
}  // namespace operation

// Values of Status; a service may send others.
namespace status {
inline constexpr std::int32_t kUndetermined = 0;  // also the link's: time limit reached, malformed reply
inline constexpr std::int32_t kApproved = 1;
inline constexpr std::int32_t kAutoReversal = 13;
inline constexpr std::int32_t kDeclined = 16;
inline constexpr std::int32_t kApprovedOffline = 17;
inline constexpr std::int32_t kNoConnection = 34;  // also the link's: unreachable, connection lost
inline constexpr std::int32_t kCancelled = 53;     // also the link's: cancelled during the exchange
}  // namespace status

enum class FieldType { Unknown, Integer, Text };

// The type of a field ID in this version; Unknown for IDs it does not define. A field ID
// keeps its type for good.
constexpr FieldType fieldType(int id) {
  using namespace field;
  switch (id) {
    case kCardEntryMode: case kTrxID: case kOperationCode: case kTrxIDCRM: case kOrigOperationCode:
    case kStatus: case kProcessingFlag: case kTrxIDHost: case kErrorCode:
      return FieldType::Integer;
    case kAmount: case kCurrencyCode: case kTransDateTime: case kPAN: case kCardExpiryDate: case kTRACK2:
    case kAuthorizationCode: case kReferenceNumber: case kResponseCodeHost: case kTextResponse:
    case kTerminalDateTime: case kCRMID: case kCVV2: case kCommodityCode: case kPaymentDetails:
    case kProviderCode: case kPathParameters: case kReceiptData: case kAmountFee: case kTerminalOutID:
    case kErrorText:
      return FieldType::Text;
    default:
      return FieldType::Unknown;
  }
}

// Field ID -> value. A text is Windows-1251 bytes, an integer a signed 32-bit value.
using Value = std::variant<std::int32_t, std::string>;
using Fields = std::map<int, Value>;

// The value of field `id` when `fields` holds it as a T (std::int32_t or std::string); null
// when it is absent or of the other type.
template <class T>
  requires std::same_as<T, std::int32_t> || std::same_as<T, std::string>
const T* valueOf(const Fields& fields, int id) {
  const auto it = fields.find(id);
  return it == fields.end() ? nullptr : std::get_if<T>(&it->second);
}

}  // namespace kestlink::protocol
