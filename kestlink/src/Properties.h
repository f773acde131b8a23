/*
 * Lists each property of a transaction record once, as an X-macro. Each entry gives the property's
 * name, whether it holds text or an integer, and its key in TransData::values. TransData passes
 * one macro per type to generate its get_ and set_ pairs. Wire fields use the protocol's field
 * IDs, while the remaining keys are defined here.
 */
#pragma once
// The properties of a transaction record in slot order, for code that visits them all.
#include "kestlink/protocol.h"

namespace kestlink {

// Keys of the record-only properties, beside the transaction fields 0..99.
inline constexpr int kKeyErrorCode = protocol::kErrorCode;
inline constexpr int kKeyErrorText = protocol::kErrorText;
// Keys 200 and 201 are above 99, so TransData::transactionFields never sends them. The channel
// writes them into a response after each exchange.
inline constexpr int kKeyElapsed = 200;
// Holds "host:port" as given to Connect, or an empty text when no address was set.
inline constexpr int kKeyServiceAddress = 201;

// Property name, type and key, in slot order from slot 7.
#define KESTLINK_PROPERTIES(TEXT, INTEGER)                        \
  TEXT(Amount, protocol::field::kAmount)                          \
  TEXT(CurrencyCode, protocol::field::kCurrencyCode)              \
  TEXT(TransDateTime, protocol::field::kTransDateTime)            \
  INTEGER(CardEntryMode, protocol::field::kCardEntryMode)         \
  TEXT(PAN, protocol::field::kPAN)                                \
  TEXT(CardExpiryDate, protocol::field::kCardExpiryDate)          \
  TEXT(TRACK2, protocol::field::kTRACK2)                          \
  TEXT(AuthorizationCode, protocol::field::kAuthorizationCode)    \
  TEXT(ReferenceNumber, protocol::field::kReferenceNumber)        \
  TEXT(ResponseCodeHost, protocol::field::kResponseCodeHost)      \
  TEXT(TextResponse, protocol::field::kTextResponse)              \
  TEXT(TerminalDateTime, protocol::field::kTerminalDateTime)      \
  INTEGER(TrxID, protocol::field::kTrxID)                         \
  INTEGER(OrigOperationCode, protocol::field::kOrigOperationCode) \
  INTEGER(OperationCode, protocol::field::kOperationCode)         \
  INTEGER(TrxIDCRM, protocol::field::kTrxIDCRM)                   \
  TEXT(CRMID, protocol::field::kCRMID)                            \
  INTEGER(Status, protocol::field::kStatus)                       \
  INTEGER(TrxIDHost, protocol::field::kTrxIDHost)                 \
  TEXT(CommodityCode, protocol::field::kCommodityCode)            \
  TEXT(PaymentDetails, protocol::field::kPaymentDetails)          \
  TEXT(ProviderCode, protocol::field::kProviderCode)              \
  INTEGER(ProcessingFlag, protocol::field::kProcessingFlag)       \
  INTEGER(ErrorCode, kKeyErrorCode)                               \
  TEXT(ErrorText, kKeyErrorText)                                  \
  INTEGER(Elapsed, kKeyElapsed)                                   \
  TEXT(ServiceAddress, kKeyServiceAddress)                        \
  TEXT(PathParameters, protocol::field::kPathParameters)          \
  TEXT(CVV2, protocol::field::kCVV2)                              \
  TEXT(AmountFee, protocol::field::kAmountFee)                    \
  TEXT(TerminalOutID, protocol::field::kTerminalOutID)            \
  TEXT(ReceiptData, protocol::field::kReceiptData)

}  // namespace kestlink
