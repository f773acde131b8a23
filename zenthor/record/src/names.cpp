/*
 * Maps protocol field IDs to readable names and back, and renders field sets and frame kinds as
 * text for people. One fixed table of ID/name pairs serves both directions by linear search. An ID
 * missing from the table prints as its decimal number, and such a number is read back only when
 * the protocol gives that ID a known type. describeFields is built from fieldName and
 * describeValue, so a value looks the same in a full report as it does alone.
 */
#include "names.h"

#include <charconv>
#include <utility>

#include "host/codec.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;

namespace {

// Both lookups scan front to back, so if an ID or a name appeared twice, the first entry would
// win. ErrorCode and ErrorText come from the protocol namespace itself rather than from its field
// list.
constexpr std::pair<int, std::string_view> kNames[] = {
    {kp::field::kAmount, "Amount"},
    {kp::field::kCurrencyCode, "CurrencyCode"},
    {kp::field::kTransDateTime, "TransDateTime"},
    {kp::field::kCardEntryMode, "CardEntryMode"},
    {kp::field::kPAN, "PAN"},
    {kp::field::kCardExpiryDate, "CardExpiryDate"},
    {kp::field::kTRACK2, "TRACK2"},
    {kp::field::kAuthorizationCode, "AuthorizationCode"},
    {kp::field::kReferenceNumber, "ReferenceNumber"},
    {kp::field::kResponseCodeHost, "ResponseCodeHost"},
    {kp::field::kTextResponse, "TextResponse"},
    {kp::field::kTerminalDateTime, "TerminalDateTime"},
    {kp::field::kTrxID, "TrxID"},
    {kp::field::kOperationCode, "OperationCode"},
    {kp::field::kTrxIDCRM, "TrxIDCRM"},
    {kp::field::kCRMID, "CRMID"},
    {kp::field::kOrigOperationCode, "OrigOperationCode"},
    {kp::field::kStatus, "Status"},
    {kp::field::kCVV2, "CVV2"},
    {kp::field::kProcessingFlag, "ProcessingFlag"},
    {kp::field::kTrxIDHost, "TrxIDHost"},
    {kp::field::kCommodityCode, "CommodityCode"},
    {kp::field::kPaymentDetails, "PaymentDetails"},
    {kp::field::kProviderCode, "ProviderCode"},
    {kp::field::kPathParameters, "PathParameters"},
    {kp::field::kReceiptData, "ReceiptData"},
    {kp::field::kAmountFee, "AmountFee"},
    {kp::field::kTerminalOutID, "TerminalOutID"},
    {kp::kErrorCode, "ErrorCode"},
    {kp::kErrorText, "ErrorText"},
};

}  // namespace

std::string fieldName(int id) {
  for (const auto& [known, name] : kNames)
    if (known == id) return std::string(name);
  // An unnamed ID prints as its number, e.g. 77 gives "77", which fieldId turns back into 77 when
  // the protocol knows that ID.
  return std::to_string(id);
}

std::optional<int> fieldId(std::string_view text) {
  // Names are compared exactly and case-sensitively, and they are tried before any number parsing.
  for (const auto& [id, name] : kNames)
    if (name == text) return id;
  int id = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must parse as an int: "" and "12x" both fail, and so does a number whose field
  // type is Unknown.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      kp::fieldType(id) == kp::FieldType::Unknown)
    return std::nullopt;
  return id;
}

std::string describeValue(const kp::Value& value) {
  if (const auto* number = std::get_if<std::int32_t>(&value)) return std::to_string(*number);
  std::string text = "\"";
  for (char c : host::cp1251::toUtf8(std::get<std::string>(value))) {
    if (c == '"' || c == '\\') text += '\\';
    text += c;
  }
  return text + '"';
}

std::string describeFields(const kp::Fields& fields) {
  std::string text;
  for (const auto& [id, value] : fields) {
    // Pairs are separated by single spaces in the container's order, e.g. Amount=100
    // TextResponse="OK".
    if (!text.empty()) text += ' ';
    text += fieldName(id) + '=' + describeValue(value);
  }
  return text;
}

const char* kindName(kp::Kind kind) {
  switch (kind) {
    case kp::Kind::Request: return "request";
    case kp::Kind::Response: return "response";
    case kp::Kind::Cancel: return "cancel";
    case kp::Kind::Error: return "error";
  }
  // Reached only for a kind value outside the four named cases.
  return "?";
}

}  // namespace zenthor::record
