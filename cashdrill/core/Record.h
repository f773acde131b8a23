#pragma once
// What crosses the payment component's transaction records: which request values are
// written in which order, which response properties are read back, the result text of
// a status, and the conversions on the way. The window and the scenario runner both go
// through here, so they send the same bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/FieldTable.h"
#include "kestlink/Kestlink_TLB.h"

namespace cashdrill {

// Whether a request or response text is a value: the markers " " (not sent) and "X" (to be
// entered) and the empty text are none, and are neither sent nor shown.
inline bool IsValue(std::string_view text) { return !text.empty() && text != " " && text != "X"; }

// Whether the record carries field `id` as a signed 32-bit integer rather than as text, as
// the wire does (Record.cpp checks this against the record's properties when it is compiled).
constexpr bool IsIntegerField(int id) {
  return kestlink::protocol::fieldType(id) == kestlink::protocol::FieldType::Integer;
}

// Writes every non-empty request value into the record, in the order of the record's
// fields; a text field as an automation string, an integer field converted first (the
// window's rule: vcl::StrToInt). A failing call or conversion throws.
void FillRequest(Kestlink_TLB::ITransData& request, const std::function<std::string(int id)>& requestValue);

// Reads every response property but TextResponse and Status (which the caller reads in
// any case), or those of them that `wanted` names, and hands each to `store` by field ID:
// texts as UTF-8, integers in decimal, the receipt with a line break after each "~".
void ReadResponse(Kestlink_TLB::ITransData& response, const std::function<void(int id, const std::string&)>& store,
                  const std::function<bool(int id)>& wanted = {});

std::string ReadTextResponse(Kestlink_TLB::ITransData& response);
std::int32_t ReadStatus(Kestlink_TLB::ITransData& response);

// The result text of a status, or none for a status without one.
std::optional<std::string> StatusTextOf(std::int32_t status);

// Every "~" of a receipt followed by CR LF, so that each line stands on its own.
std::string ReceiptLines(std::string_view receipt);

}  // namespace cashdrill
