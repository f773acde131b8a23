#pragma once
// Identifiers and interfaces of the Kestlink payment component, for the component and its
// callers: early-bound, through the slots of the interface tables.
//
// Both interfaces are dual: slots 0 to 2 are IUnknown, 3 to 6 IDispatch, and their own
// methods begin at slot 7. The classes are abstract with no virtual destructor, so slot N
// is the N-th virtual function below, counting the bases first. Every method returns an
// HRESULT; texts are automation strings (the callee allocates what it returns through an
// out-argument, the caller frees it), integers are signed 32-bit.
#include <cstdint>

#include "host/com.h"

namespace Kestlink_TLB {

using host::com::BSTR;
using host::com::CLSID;
using host::com::HRESULT;
using host::com::IID;

// The record of one request or one response.
inline constexpr CLSID CLSID_TransData = {0x69ABA4AF, 0x536D, 0x497D, {0xA0, 0xD7, 0x69, 0x56, 0xAE, 0xA2, 0x4C, 0xF5}};
// The link to the payment service.
inline constexpr CLSID CLSID_TransChannel = {0xB69550A7, 0x8488, 0x4AFB, {0x8A, 0x58, 0x19, 0xA2, 0x93, 0x92, 0x0E, 0xAB}};

inline constexpr IID IID_ITransData = {0xDA5F8E20, 0xE4D5, 0x4043, {0xA0, 0xEB, 0x55, 0x78, 0x23, 0x08, 0x51, 0xEC}};
inline constexpr IID IID_ITransChannel = {0x7524E334, 0x414D, 0x4EBD, {0xBC, 0xEC, 0x56, 0xE9, 0x67, 0x91, 0xF5, 0xDC}};

// One property per transaction field: the read accessor in the odd slot, the write
// accessor in the even slot after it. A property never written reads as the empty text
// or 0; only written fields of a request are sent. ErrorCode, ErrorText, Elapsed and
// ServiceAddress describe the exchange that filled a response record and are never sent.
struct ITransData : host::com::IDispatch {
  virtual HRESULT get_Amount(BSTR* Value) = 0;                      // slot 7, field 0
  virtual HRESULT set_Amount(BSTR Value) = 0;                       // slot 8
  virtual HRESULT get_CurrencyCode(BSTR* Value) = 0;                // slot 9, field 4
  virtual HRESULT set_CurrencyCode(BSTR Value) = 0;                 // slot 10
  virtual HRESULT get_TransDateTime(BSTR* Value) = 0;               // slot 11, field 6
  virtual HRESULT set_TransDateTime(BSTR Value) = 0;                // slot 12
  virtual HRESULT get_CardEntryMode(std::int32_t* Value) = 0;       // slot 13, field 8
  virtual HRESULT set_CardEntryMode(std::int32_t Value) = 0;        // slot 14
  virtual HRESULT get_PAN(BSTR* Value) = 0;                         // slot 15, field 10
  virtual HRESULT set_PAN(BSTR Value) = 0;                          // slot 16
  virtual HRESULT get_CardExpiryDate(BSTR* Value) = 0;              // slot 17, field 11
  virtual HRESULT set_CardExpiryDate(BSTR Value) = 0;               // slot 18
  virtual HRESULT get_TRACK2(BSTR* Value) = 0;                      // slot 19, field 12
  virtual HRESULT set_TRACK2(BSTR Value) = 0;                       // slot 20
  virtual HRESULT get_AuthorizationCode(BSTR* Value) = 0;           // slot 21, field 13
  virtual HRESULT set_AuthorizationCode(BSTR Value) = 0;            // slot 22
  virtual HRESULT get_ReferenceNumber(BSTR* Value) = 0;             // slot 23, field 14
  virtual HRESULT set_ReferenceNumber(BSTR Value) = 0;              // slot 24
  virtual HRESULT get_ResponseCodeHost(BSTR* Value) = 0;            // slot 25, field 15
  virtual HRESULT set_ResponseCodeHost(BSTR Value) = 0;             // slot 26
  virtual HRESULT get_TextResponse(BSTR* Value) = 0;                // slot 27, field 19
  virtual HRESULT set_TextResponse(BSTR Value) = 0;                 // slot 28
  virtual HRESULT get_TerminalDateTime(BSTR* Value) = 0;            // slot 29, field 21
  virtual HRESULT set_TerminalDateTime(BSTR Value) = 0;             // slot 30
  virtual HRESULT get_TrxID(std::int32_t* Value) = 0;               // slot 31, field 23
  virtual HRESULT set_TrxID(std::int32_t Value) = 0;                // slot 32
  virtual HRESULT get_OrigOperationCode(std::int32_t* Value) = 0;   // slot 33, field 34
  virtual HRESULT set_OrigOperationCode(std::int32_t Value) = 0;    // slot 34
  virtual HRESULT get_OperationCode(std::int32_t* Value) = 0;       // slot 35, field 25
  virtual HRESULT set_OperationCode(std::int32_t Value) = 0;        // slot 36
  virtual HRESULT get_TrxIDCRM(std::int32_t* Value) = 0;            // slot 37, field 26
  virtual HRESULT set_TrxIDCRM(std::int32_t Value) = 0;             // slot 38
  virtual HRESULT get_CRMID(BSTR* Value) = 0;                       // slot 39, field 27
  virtual HRESULT set_CRMID(BSTR Value) = 0;                        // slot 40
  virtual HRESULT get_Status(std::int32_t* Value) = 0;              // slot 41, field 39
  virtual HRESULT set_Status(std::int32_t Value) = 0;               // slot 42
  virtual HRESULT get_TrxIDHost(std::int32_t* Value) = 0;           // slot 43, field 54
  virtual HRESULT set_TrxIDHost(std::int32_t Value) = 0;            // slot 44
  virtual HRESULT get_CommodityCode(BSTR* Value) = 0;               // slot 45, field 80
  virtual HRESULT set_CommodityCode(BSTR Value) = 0;                // slot 46
  virtual HRESULT get_PaymentDetails(BSTR* Value) = 0;              // slot 47, field 81
  virtual HRESULT set_PaymentDetails(BSTR Value) = 0;               // slot 48
  virtual HRESULT get_ProviderCode(BSTR* Value) = 0;                // slot 49, field 82
  virtual HRESULT set_ProviderCode(BSTR Value) = 0;                 // slot 50
  virtual HRESULT get_ProcessingFlag(std::int32_t* Value) = 0;      // slot 51, field 53
  virtual HRESULT set_ProcessingFlag(std::int32_t Value) = 0;       // slot 52
  virtual HRESULT get_ErrorCode(std::int32_t* Value) = 0;           // slot 53, of the record, not sent
  virtual HRESULT set_ErrorCode(std::int32_t Value) = 0;            // slot 54
  virtual HRESULT get_ErrorText(BSTR* Value) = 0;                   // slot 55, of the record, not sent
  virtual HRESULT set_ErrorText(BSTR Value) = 0;                    // slot 56
  virtual HRESULT get_Elapsed(std::int32_t* Value) = 0;             // slot 57, of the record, not sent
  virtual HRESULT set_Elapsed(std::int32_t Value) = 0;              // slot 58
  virtual HRESULT get_ServiceAddress(BSTR* Value) = 0;              // slot 59, of the record, not sent
  virtual HRESULT set_ServiceAddress(BSTR Value) = 0;               // slot 60
  virtual HRESULT get_PathParameters(BSTR* Value) = 0;              // slot 61, field 89
  virtual HRESULT set_PathParameters(BSTR Value) = 0;               // slot 62
  virtual HRESULT get_CVV2(BSTR* Value) = 0;                        // slot 63, field 47
  virtual HRESULT set_CVV2(BSTR Value) = 0;                         // slot 64
  virtual HRESULT get_AmountFee(BSTR* Value) = 0;                   // slot 65, field 92
  virtual HRESULT set_AmountFee(BSTR Value) = 0;                    // slot 66
  virtual HRESULT get_TerminalOutID(BSTR* Value) = 0;               // slot 67, field 93
  virtual HRESULT set_TerminalOutID(BSTR Value) = 0;                // slot 68
  virtual HRESULT get_ReceiptData(BSTR* Value) = 0;                 // slot 69, field 90
  virtual HRESULT set_ReceiptData(BSTR Value) = 0;                  // slot 70
};

struct ITransChannel : host::com::IDispatch {
  // Prepares the channel and forgets the last error; Version is the wire protocol version.
  virtual HRESULT Init(std::int32_t* Version) = 0;  // slot 7
  // Closes the connection; called last in every run.
  virtual HRESULT Done() = 0;  // slot 8
  // Address and port of the payment service. The connection is made by Exchange, under its
  // time limit, so an unreachable service is an exchange status, not a failing call.
  // Flags must be 0; Result is 0.
  virtual HRESULT Connect(BSTR Host, std::int32_t Port, std::int32_t Flags, std::int32_t* Result) = 0;  // slot 9
  // Closes the connection but keeps the address; the next Exchange connects again.
  virtual HRESULT Disconnect() = 0;  // slot 10
  // Runs one transaction and returns when it has ended, failed, timed out or been cancelled.
  // Response is filled when it is a record of this component, otherwise replaced by a new
  // one. Its Status tells the result: the service's status, or 34 (no connection), 0 (time
  // limit reached, or a reply that cannot be read) or 53 (cancelled), with the error code
  // and text of the channel set for 34 and 0. Status is also returned in Result. While it
  // waits, the calling thread's events go on.
  virtual HRESULT Exchange(ITransData** Request, ITransData** Response, std::int32_t TimeLimit,
                           std::int32_t* Result) = 0;  // slot 11
  virtual HRESULT GetErrorText(BSTR* Text) = 0;         // slot 12
  virtual HRESULT GetErrorCode(std::int32_t* Code) = 0;  // slot 13, above 0 after an error
  virtual HRESULT GetStatus(std::int32_t* Status) = 0;   // slot 14, Status of the last exchange
  virtual HRESULT IsConnected(std::int32_t* Connected) = 0;  // slot 15, 1 or 0
  virtual HRESULT GetVersion(BSTR* Text) = 0;           // slot 16, the component's name and version
  // Makes a waiting Exchange return promptly with status 53 and tells the service; may be
  // called from an event handled inside that wait. Without a waiting Exchange it does nothing.
  virtual HRESULT Cancel() = 0;  // slot 17
};

}  // namespace Kestlink_TLB
