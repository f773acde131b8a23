/*
 * Runs a suite on several threads, one Till per till. RunSuite first works out a StepPlan per
 * step, then starts the tills. Each till initializes its own apartment, creates its channel and
 * response record and connects. It then walks every step `repeat` times: it builds the request
 * from the step's fields and its own variables, exchanges, judges the expectations and saves
 * variables. Every Exchanged result, including ones never sent, goes to the shared Collector.
 * Under one mutex the Collector folds each result into the per-step, per-till CaseTotals and the
 * progress, calls the exchanged hook, and wakes the calling thread when done reaches total. That
 * thread ticks in Collector::wait and then joins the tills.
 */
#include "run/Runner.h"

#include <algorithm>
#include <bitset>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/Exchange.h"
#include "core/FieldTable.h"
#include "core/Record.h"
#include "vcl/SysUtils.h"

namespace cashdrill {

namespace {

using Clock = std::chrono::steady_clock;

// Caps the messages kept per step and till; failures past the cap are still counted, only their
// text is dropped.
constexpr std::size_t kMessagesPerCase = 20;

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// A field ID's property name, used to label errors in a request.
std::string propertyName(int id) { return std::string(PropertyName(*FieldById(id))); }

// What the runner shares between the tills: the totals, and the hooks it calls for them.
class Collector {
 public:
  // Cases are sized [steps][tills] up front, so add only indexes. Total is the sum of repeat ×
  // tills: steps repeating 3 and 2 on 4 tills give 20.
  Collector(const Suite& suite, const RunHooks& hooks) : hooks_(hooks) {
    report_.cases.assign(suite.steps.size(), std::vector<CaseTotals>(static_cast<std::size_t>(suite.tills)));
    for (const Step& step : suite.steps) progress_.total += step.repeat * suite.tills;
  }

  void add(const Exchanged& e) {
    std::lock_guard lock(mutex_);
    // Tills are numbered from 1, so till - 1 is the column.
    CaseTotals& c = report_.cases[static_cast<std::size_t>(e.step)][static_cast<std::size_t>(e.till - 1)];
    ++c.exchanges;
    ++progress_.done;
    if (e.passed()) {
      ++c.passed;
      ++progress_.passed;
    } else {
      // An exchange that ran but broke an expectation counts as failed, and one never sent counts
      // as an error; progress counts both as failed.
      ++(e.ran ? c.failed : c.errors);
      ++progress_.failed;
      const std::string head = "exchange " + std::to_string(e.iteration) + ": ";
      if (c.messages.size() < kMessagesPerCase) {
        // A step that never ran starts from its error, then the differences follow, joined by ";
        // ", as in "exchange 3: Status: expected \"1\", got \"16\"".
        std::string message = e.ran ? "" : e.error;
        for (const std::string& d : e.differences) message += (message.empty() ? "" : "; ") + d;
        c.messages.push_back(head + message);
      }
    }
    // Only exchanges that ran have a latency and a result, so errors add nothing to the time, the
    // percentiles or the result counts.
    if (e.ran) {
      c.time += e.latency;
      c.latenciesMs.push_back(std::chrono::duration<double, std::milli>(e.latency).count());
      c.countResult(e.result);
    }
    // Called while holding the lock, which is what keeps these calls from overlapping; a slow hook
    // holds up every till.
    if (hooks_.exchanged) hooks_.exchanged(e);
    // Waking the waiter at the last exchange ends the wait at once instead of at the next tick.
    if (progress_.done == progress_.total) finished_.notify_all();
  }

  // Ticks until every exchange is in, then hands out the totals.
  RunReport wait(Clock::time_point started) {
    std::unique_lock lock(mutex_);
    // wait_for returns false only on a timeout with exchanges still missing, so each timeout is
    // one tick. With a total of 0 the loop never runs.
    while (!finished_.wait_for(lock, hooks_.tickEvery, [&] { return progress_.done == progress_.total; })) {
      if (hooks_.tick) {
        progress_.elapsed = Clock::now() - started;
        hooks_.tick(progress_);
      }
    }
    // A last tick shows the finished state (done equal to total) before the report is handed out.
    progress_.elapsed = report_.elapsed = Clock::now() - started;
    if (hooks_.tick) hooks_.tick(progress_);
    report_.exchanges = progress_.done;
    report_.passed = progress_.passed;
    // The report is moved out, so wait gives a full report only once.
    return std::move(report_);
  }

 private:
  // Held by reference: the hooks must outlive the Collector, which RunSuite's caller ensures.
  const RunHooks& hooks_;
  std::mutex mutex_;
  std::condition_variable finished_;
  RunReport report_;
  Progress progress_;
};

using Sent = std::vector<std::pair<int, std::string>>;

// What the tills need to know of each step beyond the suite, worked out once for all.
struct StepPlan {
  std::bitset<kFieldCount> read;  // the response fields to read: those its expectations and saves name, or all
  bool literal = false;           // its request names no variables, so it is the same on every repeat
};

// The result text is not a response field, so kResultField never sets a bit. With everyField every
// bit is set anyway.
std::vector<StepPlan> planSteps(const Suite& suite, bool everyField) {
  std::vector<StepPlan> plans(suite.steps.size());
  for (std::size_t s = 0; s < suite.steps.size(); ++s) {
    const Step& step = suite.steps[s];
    if (everyField) plans[s].read.set();
    for (const Expectation& e : step.expect)
      if (e.field != kResultField) plans[s].read.set(static_cast<std::size_t>(e.field));
    for (const Save& save : step.save)
      if (save.field != kResultField) plans[s].read.set(static_cast<std::size_t>(save.field));
    // A literal request is cached per till, not shared, because request() still renumbers the
    // CRMID by till.
    plans[s].literal =
        std::all_of(step.fields.begin(), step.fields.end(), [](const auto& f) { return f.second.literal(); });
  }
  return plans;
}

// One till: its component objects, its connection, its variables.
class Till {
 public:
  Till(const Suite& suite, const std::vector<StepPlan>& plans, int number, Collector& collector)
      : suite_(suite), plans_(plans), number_(number), collector_(collector) {
    // ${till} is fixed for the till's whole life; ${iteration} is set anew before each exchange.
    variables_[std::string(kTillVariable)] = std::to_string(number);
  }

  void run() {
    host::com::initialize(host::com::COINIT_APARTMENTTHREADED);
    // A failed setup does not stop the loop below. Each exchange of each step is still reported,
    // with the setup error, so the collector's count reaches its total and wait returns.
    std::string broken;
    try {
      channel_ = CreateChannel();
      response_ = CreateRecord();
      Connect(*channel_.get(), suite_.address, suite_.port);
    } catch (const std::exception& e) {
      broken = e.what();
    }
    for (std::size_t s = 0; s < suite_.steps.size(); ++s) {
      for (int i = 1; i <= suite_.steps[s].repeat; ++i) {
        Exchanged e;
        e.till = number_;
        e.step = static_cast<int>(s);
        e.iteration = i;
        if (broken.empty()) {
          exchange(s, e);
        } else {
          e.error = broken;
        }
        collector_.add(e);
      }
    }
    // Everything is released before uninitialize, so no component object outlives the till's
    // apartment.
    if (channel_) channel_->Done();
    records_.clear();
    response_.reset();
    channel_.reset();
    host::com::uninitialize();
  }

 private:
  void exchange(std::size_t index, Exchanged& e) {
    const Step& step = suite_.steps[index];
    // Set before the request is built, so ${iteration} in fields and expectations sees this
    // repeat's number.
    variables_[std::string(kIterationVariable)] = std::to_string(e.iteration);
    try {
      // A step without variables sends the same on every repeat: made once per till.
      if (!plans_[index].literal) {
        e.request = request(step);
      } else {
        // Built on the first repeat of the step on this till and reused for the rest.
        if (!literal_[index]) literal_[index] = request(step);
        e.request = *literal_[index];
      }
    } catch (const std::exception& error) {
      e.error = error.what();
      return;
    }
    std::vector<int> written;
    for (const auto& [id, value] : e.request) written.push_back(id);
    // Keyed by the written field IDs in request order. operator[] adds an empty pointer for a new
    // key, which the next block fills.
    ComPtr<ITransData>& record = records_[written];
    try {
      // A record is reused only for the same fields, each of which is written again, so
      // it carries exactly what a new one would.
      if (!record) record = CreateRecord();
      // The record is filled by asking for each field ID; a field absent from the request gets an
      // empty string.
      FillRequest(*record.get(), [&e](int id) {
        for (const auto& [field, value] : e.request)
          if (field == id) return value;
        return std::string();
      });
      // Only the Exchange call is timed, not the filling of the request or the reading of the
      // response.
      const auto started = Clock::now();
      Exchange(*channel_.get(), *record.get(), response_, step.timeLimit);
      e.latency = Clock::now() - started;
      e.ran = true;
      // Reading gets whatever is left of the step's time limit, reads only the fields the plan
      // marks, and keeps only values that IsValue accepts.
      const Reading reading = ReadResponseFields(
          *response_.get(), SecondsLeftAfter(e.latency, step.timeLimit),
          [&e](int id, const std::string& value) {
            if (IsValue(value)) e.response.emplace_back(id, value);
          },
          [this, index](int id) { return plans_[index].read.test(static_cast<std::size_t>(id)); });
      // Sorted so the response order does not depend on the order the component gave the fields.
      std::sort(e.response.begin(), e.response.end());
      e.status = reading.status;
      e.result = reading.statusText.value_or("Отсутствует");
      // A channel error only adds text: passed() looks at ran and the differences, so such an
      // exchange still passes if every expectation holds.
      if (const std::optional<std::string> error = ChannelError(*channel_.get())) e.error = ErrorWithResult(*error, e.result);
    } catch (const std::exception& error) {
      records_.erase(written);  // it may be half written
      e.error = error.what();
      // Cleared because reading may throw after Exchange set ran; such an exchange then counts as
      // an error.
      e.ran = false;
      return;
    }
    // Judged before keep, so expectations see the variables as they stood before this step's own
    // saves.
    judge(step, e);
    keep(step, e);
  }

  // The request column of the step for this till and iteration: variables replaced, the
  // terminal number of the till, and only what is sent.
  Sent request(const Step& step) const {
    // Fields whose substituted value IsValue rejects are not sent at all. An integer field that
    // StrToInt refuses throws invalid_argument naming the property, and exchange records that as
    // the step's error.
    Sent sent;
    for (const auto& [id, text] : step.fields) {
      std::string value = substitute(text);
      if (!IsValue(value)) continue;
      if (id == field::kCRMID) value = TerminalOfTill(value, number_);
      if (IsIntegerField(id)) {
        try {
          vcl::StrToInt(value);
        } catch (const vcl::EConvertError& error) {
          throw std::invalid_argument(propertyName(id) + ": " + error.what());
        }
      }
      sent.emplace_back(id, std::move(value));
    }
    return sent;
  }

  // An unknown variable throws, and the reason is added when an earlier step's save left it empty.
  std::string substitute(const Text& text) const {
    std::string value;
    for (const Text::Piece& p : text.pieces) {
      if (!p.variable) {
        value += p.text;
      } else if (const auto it = variables_.find(p.text); it != variables_.end()) {
        value += it->second;
      } else {
        const auto why = unset_.find(p.text);
        throw std::invalid_argument("${" + p.text + "} has no value" + (why == unset_.end() ? "" : ": " + why->second));
      }
    }
    return value;
  }

  // A pattern must match the whole value. An exact value is compared after substitution, and a
  // substitution that fails becomes a difference, so the exchange fails rather than errors.
  void judge(const Step& step, Exchanged& e) const {
    for (const Expectation& x : step.expect) {
      const std::string actual = e.value(x.field);
      if (!x.pattern.empty()) {
        if (!x.regex->MatchesWhole(actual))
          e.differences.push_back(x.label + ": expected to match /" + x.pattern + "/, got " + inQuotes(actual));
        continue;
      }
      std::string expected;
      try {
        expected = substitute(x.exact);
      } catch (const std::invalid_argument& error) {
        e.differences.push_back(x.label + ": " + error.what());
        continue;
      }
      if (actual != expected) e.differences.push_back(x.label + ": expected " + inQuotes(expected) + ", got " + inQuotes(actual));
    }
  }

  // Saves what the step keeps; an empty value unsets the variable, and later uses say why.
  void keep(const Step& step, const Exchanged& e) {
    for (const Save& s : step.save) {
      const std::string value = e.value(s.field);
      if (IsValue(value)) {
        variables_[s.variable] = value;
        unset_.erase(s.variable);
      } else {
        variables_.erase(s.variable);
        // The step is 0-based in Exchanged, hence + 1: for example "step 2 (\"pay\") got no X
        // (result \"...\")".
        unset_[s.variable] = "step " + std::to_string(e.step + 1) + " (" + inQuotes(step.name) + ") got no " + s.label +
                             " (result " + inQuotes(e.result) + ")";
      }
    }
  }

  const Suite suite_;  // a copy of its own: nothing of it is shared with the other tills
  const std::vector<StepPlan>& plans_;
  const int number_;
  Collector& collector_;
  ComPtr<ITransChannel> channel_;
  ComPtr<ITransData> response_;
  std::map<std::vector<int>, ComPtr<ITransData>> records_;  // request records by the fields written
  // Relies on suite_ being declared before this member, so the copy exists when this size is
  // taken.
  std::vector<std::optional<Sent>> literal_ = std::vector<std::optional<Sent>>(suite_.steps.size());  // by step
  // Per till, so one till's saves are never seen by another.
  std::map<std::string, std::string> variables_;
  std::map<std::string, std::string> unset_;  // why a saved variable has no value
};

}  // namespace

// kResultField gives the result text; a field not in the response, whether unread or without a
// value, gives an empty string.
std::string Exchanged::value(int field) const {
  if (field == kResultField) return result;
  for (const auto& [id, v] : response)
    if (id == field) return v;
  return {};
}

// A linear search that keeps the results in order of first sight; a new result is appended with
// its count.
void CaseTotals::countResult(const std::string& result, int times) {
  const auto seen = std::find_if(results.begin(), results.end(), [&](const auto& r) { return r.first == result; });
  if (seen == results.end()) results.emplace_back(result, times);
  else seen->second += times;
}

// Till 1 gets the number unchanged, digits or not. At most 18 digits are accepted, so stoull and
// the sum fit. Zeros on the left keep the width: "00000001" for till 3 gives "00000003", while
// "98" for till 3 gives "100".
std::string TerminalOfTill(const std::string& crmid, int till) {
  if (till == 1) return crmid;
  if (crmid.empty() || crmid.size() > 18 || crmid.find_first_not_of("0123456789") != std::string::npos)
    throw std::invalid_argument("CRMID " + inQuotes(crmid) + " is not made of digits, so tills after the first cannot be numbered");
  std::string number = std::to_string(std::stoull(crmid) + static_cast<unsigned>(till - 1));
  if (number.size() < crmid.size()) number.insert(0, crmid.size() - number.size(), '0');
  return number;
}

// The threads capture suite, plans and collector by reference; all three live until every thread
// is joined. wait returns once every exchange is in, and the joins follow.
RunReport RunSuite(const Suite& suite, const RunHooks& hooks) {
  Collector collector(suite, hooks);
  const std::vector<StepPlan> plans = planSteps(suite, hooks.everyField);
  const auto started = Clock::now();
  std::vector<std::thread> tills;
  for (int n = 1; n <= suite.tills; ++n)
    tills.emplace_back([&suite, &plans, &collector, n] { Till(suite, plans, n, collector).run(); });
  RunReport report = collector.wait(started);
  for (std::thread& t : tills) t.join();
  return report;
}

}  // namespace cashdrill
