#include "volatile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <iterator>
#include <vector>

#include "answer.h"
#include "local_time.h"
#include "zenthor/journal/conventions.h"

namespace zenthor::record {

namespace kp = kestlink::protocol;
namespace field = kp::field;

namespace {

constexpr int kDates[] = {field::kTransDateTime, field::kTerminalDateTime};

// Layouts a date and time is written in, longest first: the fields' own and the receipts'.
constexpr const char* kLayouts[] = {"%Y%m%d%H%M%S", "%Y-%m-%d %H:%M:%S", "%d.%m.%Y %H:%M:%S", "%y%m%d%H%M%S",
                                    "%d.%m.%Y %H:%M", "%m%d%H%M%S", "%d.%m.%Y", "%H:%M:%S"};
constexpr std::size_t kFieldLayouts = 6;  // the first ones are whole dates and times

std::string format(const std::tm& time, const char* layout) {
  char text[64];
  return std::string(text, std::strftime(text, sizeof text, layout, &time));
}

// The date and time a field holds, by the first layout that writes it back the same.
std::optional<std::tm> parseDate(const std::string& text) {
  for (std::size_t i = 0; i < kFieldLayouts; ++i) {
    std::tm time{};
    const char* end = ::strptime(text.c_str(), kLayouts[i], &time);
    if (end && *end == '\0' && format(time, kLayouts[i]) == text) return time;
  }
  return std::nullopt;
}

const char* layoutOf(const std::string& text) {
  for (std::size_t i = 0; i < kFieldLayouts; ++i) {
    std::tm time{};
    const char* end = ::strptime(text.c_str(), kLayouts[i], &time);
    if (end && *end == '\0' && format(time, kLayouts[i]) == text) return kLayouts[i];
  }
  return nullptr;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty() || from == to) return;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Pairs of (recorded text, its replacement) that carry the frame's volatile values into its
// texts; `fresh` gives the replacement of a field's value, dates by layout.
template <class Fresh>
std::vector<std::pair<std::string, std::string>> substitutions(const kp::Fields& frame, Fresh fresh) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [id, value] : frame) {
    const auto* text = std::get_if<std::string>(&value);
    if (!text || !isVolatile(id) || text->empty()) continue;
    if (std::find(std::begin(kDates), std::end(kDates), id) != std::end(kDates)) {
      if (const auto date = parseDate(*text))
        for (const char* layout : kLayouts) pairs.emplace_back(format(*date, layout), fresh(id, layout));
    } else {
      pairs.emplace_back(*text, fresh(id, nullptr));
    }
  }
  return pairs;
}

bool allDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// `shape` with its digits replaced by those of `stan` (last digit last), its letters kept:
// a value in another service's format that still differs from run to run.
std::string reshaped(const std::string& shape, std::uint32_t stan) {
  std::string text = shape;
  for (auto c = text.rbegin(); c != text.rend(); ++c)
    if (*c >= '0' && *c <= '9') {
      *c = static_cast<char>('0' + stan % 10);
      stan /= 10;
    }
  return text;
}

}  // namespace

bool isVolatile(int id) {
  switch (id) {
    case field::kTransDateTime: case field::kTerminalDateTime: case field::kAuthorizationCode:
    case field::kReferenceNumber: case field::kTrxID: case field::kTrxIDHost:
      return true;
    default:
      return false;
  }
}

std::string maskVolatile(const kp::Fields& frame, std::string text) {
  for (const auto& [from, to] : substitutions(frame, [](int, const char*) { return std::string("*"); }))
    replaceAll(text, from, to);
  return text;
}

// Trace numbers go on from a point of the clock (hundredths of a second, within the seven
// digits an RRN keeps), so that two replays, and a replay and its recording, rarely repeat
// a reference.
Freshener::Freshener()
    : stan_(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count() /
                                       10 % 10'000'000)) {}

std::string Freshener::freshText(int id, const std::string& recorded, std::uint32_t stan, std::int64_t now) {
  const auto known = fresh_.find({id, recorded});
  if (known != fresh_.end()) return known->second;
  LocalTime time;
  time.refresh(now);
  const HostNumbers numbers(stan, time);
  std::string fresh;
  if (id == field::kAuthorizationCode && journal::isAuthCode(recorded))
    fresh = numbers.authText();
  else if (id == field::kReferenceNumber && recorded.size() == journal::kRrnSize && allDigits(recorded))
    fresh = numbers.rrnText();
  else
    fresh = reshaped(recorded, stan);
  fresh_[{id, recorded}] = fresh;
  recorded_[{id, fresh}] = recorded;
  return fresh;
}

std::string Freshener::recorded(int id, const std::string& fresh) const {
  const auto found = recorded_.find({id, fresh});
  return found == recorded_.end() ? std::string() : found->second;
}

kp::Fields Freshener::freshen(const kp::Fields& answer, const kp::Fields& recordedRequest, const kp::Fields& liveRequest) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  bool numbered = false;
  for (const auto& [id, value] : answer) numbered = numbered || (isVolatile(id) && !recordedRequest.count(id));
  if (numbered) ++stan_;
  const std::uint32_t stan = stan_;

  kp::Fields out;
  for (const auto& [id, value] : answer) {
    const auto sent = recordedRequest.find(id);
    const auto live = liveRequest.find(id);
    if (sent != recordedRequest.end() && sent->second == value) {
      // An echo of the request: the live request's value, or none when it sent none.
      if (live != liveRequest.end()) out[id] = live->second;
      continue;
    }
    if (!isVolatile(id)) {
      out[id] = value;
    } else if (const auto* number = std::get_if<std::int32_t>(&value)) {
      auto [known, added] = freshNumbers_.try_emplace({id, *number}, 0);
      if (added) {
        const std::string digits = std::to_string(std::abs(static_cast<std::int64_t>(*number)));
        const std::string fresh = digits.size() > 1 ? digits[0] + reshaped(digits.substr(1), stan) : reshaped(digits, stan);
        known->second = static_cast<std::int32_t>((*number < 0 ? -1 : 1) * std::stoll(fresh));
      }
      out[id] = known->second;
    } else {
      const std::string& text = std::get<std::string>(value);
      if (std::find(std::begin(kDates), std::end(kDates), id) != std::end(kDates)) {
        const char* layout = layoutOf(text);
        out[id] = layout ? format(local, layout) : text;
      } else {
        out[id] = freshText(id, text, stan, now);
      }
    }
  }
  const auto pairs = substitutions(answer, [&](int id, const char* layout) -> std::string {
    if (layout) return format(local, layout);
    const auto it = out.find(id);
    const auto* text = it == out.end() ? nullptr : std::get_if<std::string>(&it->second);
    return text ? *text : std::string();
  });
  for (auto& [id, value] : out)
    if (auto* text = std::get_if<std::string>(&value); text && !isVolatile(id))
      for (const auto& [from, to] : pairs) replaceAll(*text, from, to);
  return out;
}

}  // namespace zenthor::record
