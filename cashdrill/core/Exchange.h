#pragma once
// One run through the payment component, step by step, as the window and the scenario
// runner both make it: the objects created by class ID, the connection, the exchange, and
// what is read back from the response and the channel.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kestlink/Kestlink_TLB.h"

namespace cashdrill {

using host::com::ComPtr;
using Kestlink_TLB::ITransChannel;
using Kestlink_TLB::ITransData;

// A record and a channel, each created by class ID through the host layer's COM runtime,
// IUnknown first and then its interface, on a thread whose apartment is initialised. A
// failure throws host::com::ComError with the runtime's or the component's text.
ComPtr<ITransData> CreateRecord();
ComPtr<ITransChannel> CreateChannel();

// Init, then Connect to `host` and `port`, the port's text converted by the window's rule
// (vcl::StrToInt, which throws on what is no number).
void Connect(ITransChannel& channel, const std::string& host, const std::string& port);

// One exchange under a time limit in seconds. The response reference is in and out: the
// component may release the record it gets and put another one in its place.
void Exchange(ITransChannel& channel, ITransData& request, ComPtr<ITransData>& response, int timeLimit);

// The countdown of the window's progress dialog once an exchange that took `elapsed` has
// returned: one second less per full second shown and one more when it is hidden, down to
// -1. At 0 or below the time limit counts as reached.
int SecondsLeftAfter(std::chrono::steady_clock::duration elapsed, int timeLimit);

struct Reading {
  std::int32_t status = 0;
  // The result text: "Превышено время ожидания" for a status 0 or 34 once the countdown has
  // run out, otherwise the text of the status, none for a status outside the table.
  std::optional<std::string> statusText;
};

// Reads a response as the window does. The status and the countdown decide the result
// text and which fields are read: all of them (or those `wanted` names), or, for 34, 53
// and a time-out, none; then TextResponse and Status in every case. `store` gets each
// field read, by ID, as text.
Reading ReadResponseFields(ITransData& response, int secondsLeft,
                           const std::function<void(int id, const std::string&)>& store,
                           const std::function<bool(int id)>& wanted = {});

// The channel's error text when its error code is above 0.
std::optional<std::string> ChannelError(ITransChannel& channel);

// The text of the window's box "Ошибка при проведении транзакции": the error, then the
// result in parentheses.
std::string ErrorWithResult(const std::string& error, const std::string& statusText);

}  // namespace cashdrill
