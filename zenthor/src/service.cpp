/*
 * Decides each exchange's answer, writes its reply and logs how it ended. Without a journal this
 * happens at once, from answers prepared per rule. With a journal it goes through a writer whose
 * results come back on another thread. Every call into the writer is preceded by expect(), which
 * holds the loop, and its result returns through handBack(), which queues it under a mutex and
 * posts one takeBack() for the whole batch. Log lines are built in place: beginLine() or
 * beginExchangeLine() opens one and endLine() closes it, optionally adding the elapsed
 * milliseconds.
 */
#include "service.h"

#include "append.h"
#include "host/codec.h"

namespace zenthor {

namespace kp = kestlink::protocol;

namespace {

// A request's amount as the log shows it: in UTF-8, and no longer than a line can bear.
void appendAmount(std::string& line, const std::string& cp1251) {
  // The cut counts bytes of the CP1251 text, where each character is one byte, so no character is
  // split. A 50-character amount shows its first 40 characters followed by "...".
  constexpr std::size_t kShown = 40;
  const std::string_view shown = std::string_view(cp1251).substr(0, kShown);
  // Digits are the same bytes in both encodings, so an all-digit amount is appended without
  // conversion.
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
    case Undelivered::Lost: return "lost after commit";
  }
  return "?";
}

// The journal's ledger answers what no rule of the file answers, unless the default sets
// the answer itself; a delay alone leaves it to the ledger.
bool leavesAnswerToLedger(const Rule& fallback) {
  // The fallback leaves the answer to the ledger only when it answers with status 1 and sets no
  // text response, response code, receipt, error code or error text. Its delay is not checked.
  return fallback.action == Action::Answer && fallback.status == 1 && !fallback.textResponse &&
         !fallback.responseCode && !fallback.receipt && fallback.errorCode == 0 && fallback.errorText.empty();
}

}  // namespace

Service::Service(Options options, Loop loop)
    : options_(std::move(options)), loop_(std::move(loop)), log_(options_.log, options_.logFd) {
  // There is one prepared answer per rule, in rule order, with the fallback's last, so decide()
  // can index answers_ by a rule's position.
  answers_.reserve(options_.rules.rules.size() + 1);
  for (const Rule& rule : options_.rules.rules) answers_.emplace_back(rule);
  answers_.emplace_back(options_.rules.fallback);
  ledgerFallback_ = leavesAnswerToLedger(options_.rules.fallback);
  if (!options_.journal.empty())
    writer_ = std::make_unique<journal::Writer>(journal::Store(options_.journal, journal::Store::Access::Write),
                                                options_.rules.cards);
}

Service::~Service() = default;

bool Service::decide(Exchange& exchange, std::string_view peer, std::function<void(journal::Decision)> decided) {
  const Rules& rules = options_.rules;
  const Rule* rule = nullptr;
  // Left default-constructed when the fallback defers to the ledger; the journal path asks the
  // ledger only when this kind is Ledger.
  Decider decider;
  // When a staged hook is set, it runs for every request and may replace the rules for this one
  // exchange.
  if (options_.staged) exchange.staged = options_.staged(exchange.request);
  if (exchange.staged) {
    rule = exchange.staged->rule.get();
    // A staged rule has no slot in answers_, so its answer is prepared here and owned by the
    // exchange, keeping exchange.answer valid for as long as the exchange lives.
    exchange.stagedAnswer = std::make_shared<const PreparedAnswer>(*rule);
    exchange.answer = exchange.stagedAnswer.get();
    decider = {Decider::Kind::Staged, exchange.staged->id, {}};
  } else {
    rule = &rules.pick(exchange.request);
    const bool fallback = rule == &rules.fallback;
    // Index by pointer distance into the rules. With 3 rules, picking rules[1] gives 1, and the
    // fallback gives 3, the last prepared answer.
    const std::size_t index = fallback ? rules.rules.size() : static_cast<std::size_t>(rule - rules.rules.data());
    exchange.answer = &answers_[index];
    if (!fallback)
      decider = {Decider::Kind::Rule, index, {}};
    else if (!ledgerFallback_)
      decider.kind = Decider::Kind::Default;
  }
  exchange.rule = rule;
  // Without a journal, only Answer and Malformed rules get host numbers; the STAN counts up from 1
  // over those exchanges.
  if (!writer_) {
    if (rule->action == Action::Answer || rule->action == Action::Malformed) {
      time_.refresh();
      exchange.numbers = HostNumbers(++stan_, time_);
    }
    return true;
  }
  expect();
  // Runs on the journal's thread. The decided hook hears only rows above zero, then the result
  // goes to the I/O thread.
  journal::Writer::Decided done = [this, decided = std::move(decided), decider = std::move(decider)](
                                      journal::Decision d) mutable {
    if (options_.decided && d.row > 0) {
      decider.note = d.note;
      options_.decided(d.row, std::move(decider));
    }
    handBack([decided = std::move(decided), d = std::move(d)]() mutable { decided(std::move(d)); });
  };
  journal::Request request = journal::Request::from(exchange.request);
  if (decider.kind == Decider::Kind::Ledger) {
    writer_->decide(std::move(request), std::string(peer), std::move(done));
  } else {
    // A broken reply, a drop or silence: the client gets no answer, and nothing counts.
    const bool sent = rule->action == Action::Answer && exchange.fault() != Fault::HalfThenReset;
    const journal::RuleAnswer answer{rule->status, exchange.answer->responseCode(), sent};
    writer_->record(std::move(request), std::string(peer), answer, std::move(done));
  }
  // The decision is pending; `decided` completes it later.
  return false;
}

void Service::reply(const Exchange& exchange, std::string& out) {
  const Action action = exchange.rule->action;
  const Fault fault = exchange.fault();
  // Drop and Silent write nothing, and LoseAfterCommit writes nothing either.
  if ((action != Action::Answer && action != Action::Malformed) || fault == Fault::LoseAfterCommit) return;
  std::string good;
  // A valid reply is written straight into `out`; any other reply is built in `good` first so it
  // can be altered. For example, a 41-byte reply under HalfThenReset appends only its first 20
  // bytes.
  const bool asItIs = action == Action::Answer && fault != Fault::Twice && fault != Fault::HalfThenReset;
  std::string& target = asItIs ? out : good;
  // A journal's committed decision takes precedence over the host numbers.
  if (exchange.decision)
    exchange.answer->write(target, exchange.seq, exchange.request, *exchange.decision, scratch_);
  else
    exchange.answer->write(target, exchange.seq, exchange.request, exchange.numbers, scratch_);
  if (action == Action::Malformed)
    out += malformedReply(exchange.rule->malformation, exchange.seq, good);
  else if (fault == Fault::Twice)
    out += good + good;
  else if (fault == Fault::HalfThenReset)
    out += good.substr(0, good.size() / 2);
}

void Service::answered(std::string_view peer, const Exchange& exchange) {
  std::string& line = beginExchangeLine(peer, exchange.seq, exchange.request);
  switch (exchange.rule->action) {
    case Action::Answer:
      // Half a reply logs no answer details, only the journal's row and note.
      if (exchange.fault() == Fault::HalfThenReset) {
        line += "half a reply, then reset";
        appendJournal(line, exchange);
        break;
      }
      describe(line, exchange, true);
      appendJournal(line, exchange);
      line += exchange.fault() == Fault::Twice ? " answered twice" : " answered";
      break;
    case Action::Malformed:
      line += "malformed ";
      line += malformationName(exchange.rule->malformation);
      appendJournal(line, exchange);
      line += " answered";
      break;
    case Action::Drop:
      line += "dropped";
      appendJournal(line, exchange);
      break;
    case Action::Silent:
      line += "silent";
      appendJournal(line, exchange);
      break;
  }
  endLine(&exchange.started);
}

void Service::undelivered(std::string_view peer, const Exchange& exchange, Undelivered why) {
  // Without a committed row there is nothing to reverse, so the line is logged at once.
  if (!exchange.decision || exchange.decision->row == 0) return logUndelivered(peer, exchange, why, std::nullopt, {});
  // An approval the client never got is undone in the journal before the line says so.
  expect();
  // The exchange is copied because the server may discard it before the journal's answer comes
  // back.
  auto kept = std::make_shared<const Exchange>(exchange);
  writer_->undelivered(exchange.decision->row,
                       [this, peer = std::string(peer), kept, why](journal::State state, const std::string& error) {
                         handBack([this, peer, kept, why, state, error] {
                           logUndelivered(peer, *kept, why, state, error);
                         });
                       });
}

void Service::logUndelivered(std::string_view peer, const Exchange& exchange, Undelivered why,
                             std::optional<journal::State> state, const std::string& journalError) {
  std::string& line = beginExchangeLine(peer, exchange.seq, exchange.request);
  // A cancelled exchange ends in Status 53 for the client; the answer it did not get
  // follows for the record.
  const bool cancelled = why == Undelivered::Cancelled;
  // In the cancelled case the status is written here, so describe() below omits it.
  if (cancelled) line += "status=53 cancelled, undelivered";
  if (exchange.rule->action == Action::Answer) {
    describe(line, exchange, !cancelled);
  } else {
    if (cancelled) line += ' ';
    switch (exchange.rule->action) {
      case Action::Malformed:
        line += "malformed ";
        line += malformationName(exchange.rule->malformation);
        break;
      case Action::Drop:
        line += "drop";
        break;
      default:
        line += "silence";
        break;
    }
  }
  appendJournal(line, exchange);
  if (!cancelled) {
    line += " undelivered: ";
    line += whyText(why);
  }
  // Reversal is noted only when the journal reports Reversed; an error text is logged after it as
  // the reason it was not reversed.
  if (state == journal::State::Reversed) line += ", reversed";
  if (!journalError.empty()) {
    line += ", not reversed: ";
    line += journalError;
  }
  endLine(&exchange.started);
}

void Service::describe(std::string& line, const Exchange& exchange, bool withStatus) {
  // Without a journal, the prepared answer describes itself from the host's numbers.
  if (!exchange.decision) return exchange.answer->describe(line, exchange.numbers, withStatus);
  const journal::Decision& d = *exchange.decision;
  describeAnswer(line, withStatus ? std::optional(d.status) : std::nullopt, d.rrn, d.authCode);
}

void Service::appendJournal(std::string& line, const Exchange& exchange) {
  if (!exchange.decision) return;
  // Row 0 means no row was written, so no row is shown.
  if (exchange.decision->row > 0) {
    line += " row=";
    appendNumber(line, exchange.decision->row);
  }
  if (!exchange.decision->note.empty()) {
    line += " (";
    line += exchange.decision->note;
    line += ')';
  }
}

void Service::expect() {
  // Only the step from zero pending answers to one holds the loop.
  if (awaited_++ == 0) loop_.hold(true);
}

void Service::handBack(std::function<void()> work) {
  // The answers of one commit come one after another: one visit to the I/O thread takes them all.
  bool first;
  {
    std::lock_guard lock(returnedMutex_);
    first = returned_.empty();
    returned_.push_back(std::move(work));
  }
  // Only a push onto an empty queue posts. Later pushes ride on the same takeBack(), and after
  // takeBack() swaps the queue out, the next push posts again.
  if (first) loop_.post([this] { takeBack(); });
}

void Service::takeBack() {
  std::vector<std::function<void()>> works;
  {
    std::lock_guard lock(returnedMutex_);
    works.swap(returned_);
  }
  for (std::function<void()>& work : works) work();
  // Each work item ends one expect(), and the loop is released when none remain.
  awaited_ -= works.size();
  if (awaited_ == 0) loop_.hold(false);
}

void Service::writeCancelled(const Exchange& exchange, std::string& reply) {
  time_.refresh();
  // A cancelled reply carries only the current second; the other host numbers keep their defaults.
  HostNumbers none;
  none.second = time_.second();
  cancelledAnswer().write(reply, exchange.seq, exchange.request, none, scratch_);
}

void Service::refuse(std::string_view peer, std::uint32_t seq, const kp::Fields& request, std::string& reply) {
  // Error code 2 answers a request that arrives while the connection's exchange is still open.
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
  // line_ points at the log's open line, so each beginLine() must be closed by endLine() before
  // another line begins.
  line_ = &log_.begin(time_.log(), peer);
  return *line_;
}

std::string& Service::beginExchangeLine(std::string_view peer, std::uint32_t seq, const kp::Fields& request) {
  std::string& line = beginLine(peer);
  line += '#';
  appendNumber(line, seq);
  if (const std::int32_t* op = kp::valueOf<std::int32_t>(request, kp::field::kOperationCode)) {
    line += " op=";
    appendNumber(line, *op);
  }
  if (const std::string* amount = kp::valueOf<std::string>(request, kp::field::kAmount)) {
    line += " amount=";
    appendAmount(line, *amount);
  }
  line += " -> ";
  return line;
}

void Service::endLine(const Clock::time_point* started) {
  if (started) {
    *line_ += ' ';
    // Elapsed time since the exchange started, truncated to whole milliseconds.
    appendNumber(*line_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *started).count());
    *line_ += "ms";
  }
  // The batch callback fires only when end() reports true and a callback has been set.
  if (log_.end() && onLogBatch_) onLogBatch_();
}

}  // namespace zenthor
