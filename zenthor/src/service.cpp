#include "service.h"

#include "append.h"
#include "host/codec.h"

namespace zenthor {

namespace kp = kestlink::protocol;

namespace {

// A request's amount as the log shows it: in UTF-8, and no longer than a line can bear.
void appendAmount(std::string& line, const std::string& cp1251) {
  constexpr std::size_t kShown = 40;
  const std::string_view shown = std::string_view(cp1251).substr(0, kShown);
  if (shown.find_first_not_of("0123456789") == std::string_view::npos)
    line += shown;
  else
    line += host::cp1251::toUtf8(shown);
  if (cp1251.size() > kShown) line += "...";
}

const char* whyText(Undelivered why) {
  switch (why) {
    case Undelivered::Cancelled: return "cancelled";
    case Undelivered::Closed: return "connection closed";
    case Undelivered::Idle: return "idle";
    case Undelivered::Stopped: return "simulator stopped";
  }
  return "?";
}

}  // namespace

Service::Service(Options options) : options_(std::move(options)), log_(options_.log, options_.logFd) {
  answers_.reserve(options_.rules.rules.size() + 1);
  for (const Rule& rule : options_.rules.rules) answers_.emplace_back(rule);
  answers_.emplace_back(options_.rules.fallback);
}

void Service::decide(Exchange& exchange, std::string& reply) {
  const Rules& rules = options_.rules;
  const Rule& rule = rules.pick(exchange.request);
  exchange.rule = &rule;
  exchange.answer = &answers_[&rule == &rules.fallback ? rules.rules.size()
                                                        : static_cast<std::size_t>(&rule - rules.rules.data())];
  if (rule.action != Action::Answer && rule.action != Action::Malformed) return;
  time_.refresh();
  exchange.numbers = HostNumbers(++stan_, time_);
  if (rule.action == Action::Answer)
    return exchange.answer->write(reply, exchange.seq, exchange.request, exchange.numbers, time_, scratch_);
  std::string good;
  exchange.answer->write(good, exchange.seq, exchange.request, exchange.numbers, time_, scratch_);
  reply += malformedReply(rule.malformation, exchange.seq, good);
}

void Service::answered(std::string_view peer, const Exchange& exchange) {
  std::string& line = beginExchangeLine(peer, exchange.seq, exchange.request);
  switch (exchange.rule->action) {
    case Action::Answer:
      exchange.answer->describe(line, exchange.numbers);
      line += " answered";
      break;
    case Action::Malformed:
      line += "malformed ";
      line += malformationName(exchange.rule->malformation);
      line += " answered";
      break;
    case Action::Drop:
      line += "dropped";
      break;
    case Action::Silent:
      line += "silent";
      break;
  }
  endLine(&exchange.started);
}

void Service::undelivered(std::string_view peer, const Exchange& exchange, Undelivered why) {
  std::string& line = beginExchangeLine(peer, exchange.seq, exchange.request);
  // A cancelled exchange ends in Status 53 for the client; the answer it did not get
  // follows for the record.
  const bool cancelled = why == Undelivered::Cancelled;
  if (cancelled) line += "status=53 cancelled, undelivered";
  switch (exchange.rule->action) {
    case Action::Answer:
      if (cancelled) {
        exchange.answer->describe(line, exchange.numbers, false);
      } else {
        exchange.answer->describe(line, exchange.numbers);
        line += " undelivered";
      }
      break;
    case Action::Malformed:
      line += cancelled ? " malformed " : "malformed ";
      line += malformationName(exchange.rule->malformation);
      if (!cancelled) line += " undelivered";
      break;
    case Action::Drop:
      line += cancelled ? " drop" : "drop undelivered";
      break;
    case Action::Silent:
      line += cancelled ? " silence" : "silence undelivered";
      break;
  }
  if (!cancelled) {
    line += ": ";
    line += whyText(why);
  }
  endLine(&exchange.started);
}

void Service::writeCancelled(const Exchange& exchange, std::string& reply) {
  time_.refresh();
  cancelledAnswer().write(reply, exchange.seq, exchange.request, exchange.numbers, time_, scratch_);
}

void Service::refuse(std::string_view peer, std::uint32_t seq, const kp::Fields& request, std::string& reply) {
  reply += kp::encode({kp::Kind::Error, seq, {{kp::kErrorCode, 2}, {kp::kErrorText, "exchange already in progress"}}});
  beginExchangeLine(peer, seq, request) += "refused: exchange already in progress";
  endLine();
}

void Service::note(std::string_view peer, std::string_view text) {
  beginLine(peer) += text;
  endLine();
}

std::string& Service::beginLine(std::string_view peer) {
  time_.refresh();
  line_ = &log_.begin(time_.log(), peer);
  return *line_;
}

std::string& Service::beginExchangeLine(std::string_view peer, std::uint32_t seq, const kp::Fields& request) {
  std::string& line = beginLine(peer);
  line += '#';
  appendNumber(line, seq);
  if (const auto op = request.find(25); op != request.end()) {
    line += " op=";
    appendNumber(line, std::get<std::int32_t>(op->second));
  }
  if (const auto amount = request.find(0); amount != request.end()) {
    line += " amount=";
    appendAmount(line, std::get<std::string>(amount->second));
  }
  line += " -> ";
  return line;
}

void Service::endLine(const Clock::time_point* started) {
  if (started) {
    *line_ += ' ';
    appendNumber(*line_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *started).count());
    *line_ += "ms";
  }
  if (log_.end() && onLogBatch_) onLogBatch_();
}

}  // namespace zenthor
