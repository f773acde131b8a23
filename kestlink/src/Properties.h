#pragma once
// The properties of a transaction record in slot order, for code that visits them all.
#include "kestlink/protocol.h"

namespace kestlink {

// Keys of the record-only properties, beside the transaction fields 0..99.
inline constexpr int kKeyErrorCode = protocol::kErrorCode;
inline constexpr int kKeyErrorText = protocol::kErrorText;
inline constexpr int kKeyElapsed = 200;
inline constexpr int kKeyServiceAddress = 201;

// Property name, type and key, in slot order from slot 7.
#define KESTLINK_PROPERTIES(TEXT, INTEGER)              \
  TEXT(Amount, 0)                                       \
  TEXT(CurrencyCode, 4)                                 \
  TEXT(TransDateTime, 6)                                \
  INTEGER(CardEntryMode, 8)                             \
  TEXT(PAN, 10)                                         \
  TEXT(CardExpiryDate, 11)                              \
  TEXT(TRACK2, 12)                                      \
  TEXT(AuthorizationCode, 13)                           \
  TEXT(ReferenceNumber, 14)                             \
  TEXT(ResponseCodeHost, 15)                            \
  TEXT(TextResponse, 19)                                \
  TEXT(TerminalDateTime, 21)                            \
  INTEGER(TrxID, 23)                                    \
  INTEGER(OrigOperationCode, 34)                        \
  INTEGER(OperationCode, 25)                            \
  INTEGER(TrxIDCRM, 26)                                 \
  TEXT(CRMID, 27)                                       \
  INTEGER(Status, 39)                                   \
  INTEGER(TrxIDHost, 54)                                \
  TEXT(CommodityCode, 80)                               \
  TEXT(PaymentDetails, 81)                              \
  TEXT(ProviderCode, 82)                                \
  INTEGER(ProcessingFlag, 53)                           \
  INTEGER(ErrorCode, kKeyErrorCode)                     \
  TEXT(ErrorText, kKeyErrorText)                        \
  INTEGER(Elapsed, kKeyElapsed)                         \
  TEXT(ServiceAddress, kKeyServiceAddress)              \
  TEXT(PathParameters, 89)                              \
  TEXT(CVV2, 47)                                        \
  TEXT(AmountFee, 92)                                   \
  TEXT(TerminalOutID, 93)                               \
  TEXT(ReceiptData, 90)

}  // namespace kestlink
