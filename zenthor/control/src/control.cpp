/*
 * Serves the control API over HTTP with Boost.Beast, using one io_context run on one thread of its
 * own. accept hands each connection to a Session, which reads one request within a deadline and
 * size limits, passes it to Impl::handle, writes the Answer back, and reads again while keep-alive
 * holds. handle checks the Host header and bearer token, matches the path against kRoutes, and
 * answers health and staging routes at once from Server and Plane. Journal routes go through
 * Impl::journal, which runs the work through Server::withJournal and posts the answer back onto
 * the session's executor. A pending count lets the destructor wait for those answers before it
 * stops the io_context and joins the thread.
 */
#include "zenthor/control/control.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <map>
#include <set>
#include <functional>
#include <sstream>
#include <thread>

#include "why.h"
#include "zenthor/journal_command.h"

namespace zenthor::control {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Serves both match and routes(). A path segment written as {name} captures that segment under the
// name, and the first entry that fits both path and method is used.
constexpr Route kRoutes[] = {
    {"GET", "/healthz"},
    {"GET", "/readyz"},
    {"GET", "/openapi.json"},
    {"GET", "/staged"},
    {"POST", "/staged"},
    {"DELETE", "/staged"},
    {"DELETE", "/staged/{id}"},
    {"GET", "/journal/rows"},
    {"GET", "/journal/rows/{row}/why"},
    {"GET", "/terminals/{terminal}/batch"},
    {"POST", "/terminals/{terminal}/settle"},
    {"GET", "/cards/{pan}/balance"},
    {"PUT", "/cards/{pan}/balance"},
};

// Connections served at once; one more is closed as soon as it is accepted.
constexpr std::size_t kMaxConnections = 1024;
// A longer header is answered with 431.
constexpr std::size_t kMaxHeader = 8 * 1024;

// A response on its way: the status and JSON body.
struct Answer {
  Answer() = default;
  // `text` is a view and not a copy, so what it points at must stay alive until send has built the
  // body.
  Answer(http::status s, json b, std::string_view t = {}) : status(s), body(std::move(b)), text(t) {}
  http::status status = http::status::ok;
  json body;
  std::string_view text;  // sent as it is instead of `body` when not empty
};

std::string_view view(beast::string_view text) { return {text.data(), text.size()}; }

// Builds {"error": message} and adds "field" only when a field is named.
Answer error(http::status status, std::string message, std::string field = {}) {
  json body = {{"error", std::move(message)}};
  if (!field.empty()) body["field"] = std::move(field);
  return {status, std::move(body)};
}

// "%41" becomes 'A' and '+' becomes a space, in paths as in queries. A '%' without two hex digits
// after it is kept as is: "a%4" stays "a%4", because i + 2 must still be inside the text.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i] == '+' ? ' ' : text[i];
    }
  }
  return out;
}

// Decodes each segment only after splitting, so "%2F" stays inside one segment. "/staged" gives
// {"staged"}; "/staged/" gives {"staged", ""}, which has one segment too many for any route, and
// "/" gives {""}.
std::vector<std::string> segmentsOf(std::string_view path) {
  std::vector<std::string> segments;
  while (!path.empty()) {
    path.remove_prefix(path.front() == '/' ? 1 : 0);
    const std::size_t end = path.find('/');
    segments.push_back(percentDecoded(path.substr(0, end)));
    path = end == std::string_view::npos ? std::string_view() : path.substr(end);
  }
  return segments;
}

// The route a request's path takes, with the values of its {parameters}.
struct Match {
  const Route* route = nullptr;
  // Lets handle answer 405 rather than 404 when the path exists only for other methods.
  bool pathKnown = false;  // some route has this path, perhaps for another method
  std::map<std::string, std::string> parameters;
};

// Splits each route pattern again on every request. A parameter's name is its pattern segment
// without the braces: "{id}" gives "id".
Match match(std::string_view method, const std::vector<std::string>& segments) {
  Match m;
  for (const Route& route : kRoutes) {
    const std::vector<std::string> pattern = segmentsOf(route.path);
    if (pattern.size() != segments.size()) continue;
    std::map<std::string, std::string> parameters;
    bool fits = true;
    for (std::size_t i = 0; i < pattern.size() && fits; ++i) {
      if (pattern[i].starts_with('{'))
        parameters[pattern[i].substr(1, pattern[i].size() - 2)] = segments[i];
      else
        fits = pattern[i] == segments[i];
    }
    if (!fits) continue;
    m.pathKnown = true;
    if (method == route.method) {
      m.route = &route;
      m.parameters = std::move(parameters);
      return m;
    }
  }
  return m;
}

// "a=1&&b" gives {a: "1", b: ""}: empty pairs are skipped, a key without '=' maps to "", and a
// repeated key keeps its last value.
std::map<std::string, std::string> queryOf(std::string_view query) {
  std::map<std::string, std::string> values;
  while (!query.empty()) {
    const std::size_t end = query.find('&');
    const std::string_view pair = query.substr(0, end);
    const std::size_t equals = pair.find('=');
    if (!pair.empty())
      values[percentDecoded(pair.substr(0, equals))] =
          equals == std::string_view::npos ? std::string() : percentDecoded(pair.substr(equals + 1));
    query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
  }
  return values;
}

// Takes an optional leading '-' but rejects '+', spaces, trailing text and anything beyond int64;
// "12x" and "" both give nullopt.
std::optional<std::int64_t> wholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Takes as long whatever the first differing byte, so the time of a refusal tells nothing
// of the token; its length is no secret worth hiding.
bool constantTimeEqual(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char differ = 0;
  // ORs the XOR of every byte pair, with no early exit, so any mismatch leaves `differ` nonzero.
  for (std::size_t i = 0; i < given.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differ == 0;
}

// The posted body, with id and left added. Its expires_in_ms is replaced by the time still left
// when listed, and is never below 0.
json entryJson(const Staging::Entry& entry) {
  json out = entry.stage.given;
  out["id"] = entry.id;
  out["left"] = entry.left;
  if (entry.expires) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*entry.expires - Staging::Clock::now());
    out["expires_in_ms"] = std::max<std::int64_t>(0, left.count());
  }
  return out;
}

// Goes through the journal command's JSON writer and parses the text back, so the API shows rows
// in the same shape as the journal command's JSON output.
json rowsJson(const std::vector<journal::Row>& rows) {
  std::ostringstream text;
  journal::writeJson(text, rows);
  return json::parse(text.str());
}

json batchJson(const journal::Batch& batch) {
  std::ostringstream text;
  journal::writeJson(text, std::vector<journal::Batch>{batch});
  // writeJson was given a one-element array, so element 0 is this batch; the totals line and
  // receipt are added to it.
  json out = json::parse(text.str()).at(0);
  out["text"] = journal::totalsLine(batch.totals);
  out["receipt"] = journal::totalsReceipt(batch);
  return out;
}

// Digits only, 8 to 19 of them; no spaces or separators.
bool isCardNumber(const std::string& pan) {
  return pan.size() >= 8 && pan.size() <= 19 && pan.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

// An address that does not parse counts as not loopback.
bool isLoopback(const std::string& address) {
  boost::system::error_code ec;
  const asio::ip::address a = asio::ip::make_address(address, ec);
  return !ec && a.is_loopback();
}

std::span<const Route> routes() { return kRoutes; }

struct ControlServer::Impl {
  Server& server;
  Plane& plane;
  ControlOptions options;
  // The hint 1 matches the single thread that runs this context.
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  // Filled in the constructor: empty when the server is bound to an unspecified address.
  std::vector<std::string> hosts;  // Host headers accepted; empty: any with the right port
  // Raised and lowered by Session's constructor and destructor, and read by accept to enforce
  // kMaxConnections.
  std::atomic<std::size_t> connections{0};
  // Work handed to the journal whose answer has not come back yet.
  std::mutex pendingMutex;
  std::condition_variable pendingDone;
  // Counts journal requests whose reply has not yet run; guarded by pendingMutex and signalled
  // through pendingDone when it reaches zero.
  std::size_t pending = 0;
  std::thread thread;

  Impl(Server& s, Plane& p, ControlOptions o) : server(s), plane(p), options(std::move(o)) {}

  class Session;
  void accept();
  // Answers `request`; `reply` may be called later, from the journal's answer.
  void handle(const Request& request, std::function<void(Answer)> reply);
  void journal(std::function<Answer(journal::Ledger&, journal::Store&)> work, std::function<void(Answer)> reply);
  bool hostAllowed(std::string_view host) const;
};

class ControlServer::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  // The session counts as a connection for its whole life, which pending handlers extend by
  // holding shared_ptrs to it.
  Session(Impl& impl, tcp::socket socket) : impl_(impl), stream_(std::move(socket)) { ++impl_.connections; }
  ~Session() { --impl_.connections; }

  // Each request gets a new parser because a Beast parser takes one message. buffer_ persists, so
  // bytes of a following request already received are not lost. The limits and the deadline are
  // set again for each read.
  void read() {
    parser_.emplace();
    parser_->body_limit(kMaxBody);
    parser_->header_limit(kMaxHeader);
    stream_.expires_after(impl_.options.deadline);
    http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

 private:
  void onRead(beast::error_code ec) {
    // The peer leaving, the deadline passing, or a shutdown cancel all end the connection without
    // any answer.
    if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
        ec == asio::error::connection_reset || ec == asio::error::eof)
      return close();
    // An oversized body or header is answered with 413 or 431 and the connection is closed, since
    // the rest of the stream cannot be trusted to line up.
    if (ec == http::error::body_limit) return send(error(http::status::payload_too_large, "the body is over 64 KiB"), false);
    if (ec == http::error::header_limit)
      return send(error(http::status::request_header_fields_too_large, "the header is over 8 KiB"), false);
    if (ec) return send(error(http::status::bad_request, "not an HTTP request: " + ec.message()), false);
    // Moves the parsed request out of the parser into the session, which keeps it alive while
    // handle runs.
    request_ = parser_->release();
    const bool keepAlive = request_.keep_alive();
    try {
      // reply may run on the journal's thread, so it only posts the send onto this stream's
      // executor. The captured `self` keeps the session alive until then.
      impl_.handle(request_, [self = shared_from_this(), keepAlive](Answer answer) {
        // From the journal's thread, the answer comes back to this one.
        asio::post(self->stream_.get_executor(),
                   [self, keepAlive, answer = std::move(answer)]() mutable { self->send(std::move(answer), keepAlive); });
      });
    } catch (const std::exception& e) {
      // A request the handlers did not foresee fails alone; the simulator goes on.
      send(error(http::status::internal_server_error, e.what()), false);
    }
  }

  // Builds a new response each time. A non-empty `text` is sent as it is; otherwise the JSON is
  // indented by two spaces, with invalid UTF-8 replaced rather than thrown on. A 401 also carries
  // WWW-Authenticate: Bearer, and the deadline is reset for the write.
  void send(Answer answer, bool keepAlive) {
    response_ = {};
    response_.version(11);
    response_.result(answer.status);
    response_.set(http::field::server, "zenthor");
    response_.set(http::field::cache_control, "no-store");
    response_.body() =
        answer.text.empty() ? answer.body.dump(2, ' ', false, json::error_handler_t::replace) + "\n" : answer.text;
    response_.set(http::field::content_type, "application/json");
    if (answer.status == http::status::unauthorized) response_.set(http::field::www_authenticate, "Bearer");
    response_.keep_alive(keepAlive);
    response_.prepare_payload();
    stream_.expires_after(impl_.options.deadline);
    http::async_write(stream_, response_, [self = shared_from_this(), keepAlive](beast::error_code ec, std::size_t) {
      // A write error or a request without keep-alive ends the session; otherwise the next request
      // is read on the same connection.
      if (ec || !keepAlive) return self->close();
      self->read();
    });
  }

  void close() {
    beast::error_code ignored;
    // Errors are ignored because the peer may already have closed its end.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

  Impl& impl_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  Request request_;
  Response response_;
};

void ControlServer::Impl::accept() {
  // The destructor closes the acceptor, which completes this handler with the acceptor closed; it
  // then stops rather than accepting again. A failed accept skips only that connection. At
  // kMaxConnections a new socket is closed at once.
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (!acceptor.is_open()) return;
    if (!ec) {
      if (connections.load() >= kMaxConnections) {
        beast::error_code ignored;
        socket.close(ignored);
      } else {
        std::make_shared<Session>(*this, std::move(socket))->read();
      }
    }
    accept();
  });
}

bool ControlServer::Impl::hostAllowed(std::string_view host) const {
  // With no fixed names, as on an unspecified bind address, any Host ending in ":port" passes:
  // with port 8081, "anything:8081" is accepted. Every listed name carries the port, so a Host
  // without one is refused.
  if (hosts.empty()) return host.ends_with(":" + std::to_string(port));
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

void ControlServer::Impl::journal(std::function<Answer(journal::Ledger&, journal::Store&)> work,
                                  std::function<void(Answer)> reply) {
  // Shared between the work, which fills it on the journal's side, and the completion, which sends
  // it.
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard lock(pendingMutex);
    // Counted before withJournal is called, so the destructor waits even for a completion that
    // arrives at once.
    ++pending;
  }
  const bool asked = server.withJournal(
      [work = std::move(work), answer](journal::Ledger& ledger, journal::Store& store) { *answer = work(ledger, store); },
      [this, answer, reply](const std::string& failed) {
        // A non-empty `failed` becomes a 500 carrying that text instead of the work's answer.
        reply(failed.empty() ? std::move(*answer) : error(http::status::internal_server_error, failed));
        std::lock_guard lock(pendingMutex);
        if (--pending == 0) pendingDone.notify_all();
      });
  // When withJournal declines, the count is undone and the client gets 409.
  if (asked) return;
  {
    std::lock_guard lock(pendingMutex);
    --pending;
  }
  reply(error(http::status::conflict, "the simulator runs without a journal"));
}

// Every branch ends in exactly one reply call or one journal call. The Host check runs before the
// token, so a request under a foreign name is refused before its credentials are looked at.
void ControlServer::Impl::handle(const Request& request, std::function<void(Answer)> reply) {
  if (!hostAllowed(view(request[http::field::host])))
    return reply(error(http::status::misdirected_request, "the Host header names another server"));
  // The whole Authorization header must equal "Bearer " followed by the token; a missing header is
  // an empty view and fails on its length.
  if (!options.token.empty() && !constantTimeEqual(view(request[http::field::authorization]), "Bearer " + options.token))
    return reply(error(http::status::unauthorized, "a bearer token is needed"));

  const std::string_view target = view(request.target());
  const std::size_t question = target.find('?');
  // Only the part before '?' is matched; the query is parsed separately below.
  const Match m = match(view(request.method_string()), segmentsOf(target.substr(0, question)));
  if (!m.route) {
    if (m.pathKnown) return reply(error(http::status::method_not_allowed, "no such method for this path"));
    return reply(error(http::status::not_found, "no such route"));
  }
  // Handlers are chosen by comparing this "METHOD /pattern" key, for example "DELETE
  // /staged/{id}".
  const std::string route = std::string(m.route->method) + " " + m.route->path;
  const auto query = queryOf(question == std::string_view::npos ? std::string_view() : target.substr(question + 1));
  // at() finds every name used below, because each handler asks only for a parameter of its own
  // pattern.
  auto parameter = [&](const char* name) { return m.parameters.at(name); };

  if (route == "GET /healthz") return reply({http::status::ok, {{"status", "alive"}}});
  if (route == "GET /readyz") {
    const bool ready = server.ready();
    // Answers 503 when the server is not ready, and reports the wire port and journal in either
    // case.
    return reply({ready ? http::status::ok : http::status::service_unavailable,
                  {{"ready", ready}, {"wire_port", server.port()}, {"journal", server.journal()}}});
  }
  // The OpenAPI document goes out as raw text, not re-serialized JSON.
  if (route == "GET /openapi.json") return reply({http::status::ok, nullptr, openApiDocument()});
  if (route == "GET /staged") {
    json list = json::array();
    for (const Staging::Entry& entry : plane.staging.list()) list.push_back(entryJson(entry));
    return reply({http::status::ok, {{"staged", std::move(list)}}});
  }
  if (route == "POST /staged") {
    StageParse parsed = parseStage(request.body());
    if (!parsed.stage) return reply(error(http::status::bad_request, parsed.error.message, parsed.error.field));
    // The new entry is looked up in the list so that the reply shows it in full. If it is already
    // gone, for example expired, the reply carries only its id.
    const std::uint64_t id = plane.staging.add(std::move(*parsed.stage));
    for (const Staging::Entry& entry : plane.staging.list())
      if (entry.id == id) return reply({http::status::created, entryJson(entry)});
    return reply({http::status::created, {{"id", id}}});
  }
  if (route == "DELETE /staged") return reply({http::status::ok, {{"dropped", plane.staging.clear()}}});
  if (route == "DELETE /staged/{id}") {
    const auto id = wholeNumber(parameter("id"));
    // Rejects zero, negatives and anything that is not a number before Staging is asked to remove
    // it.
    if (!id || *id <= 0) return reply(error(http::status::bad_request, "must be a whole number above 0", "id"));
    if (!plane.staging.remove(static_cast<std::uint64_t>(*id)))
      return reply(error(http::status::not_found, "no staged answer " + std::to_string(*id)));
    return reply({http::status::ok, {{"removed", *id}}});
  }
  if (route == "GET /journal/rows") {
    // Any other query parameter is rejected, and its name is given as the field.
    static const std::set<std::string> known = {"rrn", "auth_code", "trx_id_crm", "terminal", "batch"};
    for (const auto& [name, value] : query)
      if (!known.count(name)) return reply(error(http::status::bad_request, "unknown query parameter", name));
    journal::Filter filter;
    std::optional<std::int64_t> trxIdCrm;
    if (query.count("terminal")) filter.terminal = query.at("terminal");
    // batch goes into the store's filter, while trx_id_crm is kept aside for the in-memory check;
    // the conditional expression picks which optional receives the number.
    for (const char* name : {"batch", "trx_id_crm"}) {
      if (!query.count(name)) continue;
      const auto n = wholeNumber(query.at(name));
      if (!n) return reply(error(http::status::bad_request, "must be a whole number", name));
      (std::string_view(name) == "batch" ? filter.batch : trxIdCrm) = n;
    }
    auto text = [&](const char* name) { return query.count(name) ? std::optional(query.at(name)) : std::nullopt; };
    return journal(
        [filter, trxIdCrm, rrn = text("rrn"), auth = text("auth_code")](journal::Ledger&, journal::Store& store) {
          std::vector<journal::Row> rows;
          store.forEachRow(filter, [&](const journal::Row& r) {
            // rrn, auth_code and trx_id_crm are matched in memory on rows that already passed the
            // store's terminal and batch filter.
            if ((rrn && r.rrn != *rrn) || (auth && r.authCode != *auth) || (trxIdCrm && r.trxIdCrm != trxIdCrm)) return;
            rows.push_back(r);
          });
          return Answer{http::status::ok, {{"rows", rowsJson(rows)}}};
        },
        reply);
  }
  if (route == "GET /journal/rows/{row}/why") {
    const auto id = wholeNumber(parameter("row"));
    if (!id || *id <= 0) return reply(error(http::status::bad_request, "must be a whole number above 0", "row"));
    // The decider is read on the HTTP thread under Deciders' own lock, before the work goes to the
    // journal.
    const std::optional<Decider> decider = plane.deciders.find(*id);
    return journal(
        [this, id = *id, decider](journal::Ledger&, journal::Store& store) {
          const std::optional<journal::Row> row = store.row(id);
          if (!row) return error(http::status::not_found, "no row " + std::to_string(id));
          // Explains the row against the rules held in the server's options.
          return Answer{http::status::ok, explain(*row, decider, server.options().rules)};
        },
        reply);
  }
  if (route == "GET /terminals/{terminal}/batch" || route == "POST /terminals/{terminal}/settle") {
    const bool settle = route.starts_with("POST");
    return journal(
        [terminal = parameter("terminal"), settle](journal::Ledger&, journal::Store& store) {
          journal::Filter open;
          open.terminal = terminal;
          open.openOnly = true;
          // The first open batch of the terminal is used; a terminal with none gets 404.
          const std::vector<journal::Batch> batches = store.batches(open);
          if (batches.empty()) return error(http::status::not_found, "terminal " + terminal + " has no open batch");
          journal::Batch batch = batches.front();
          if (settle) {
            // Settling closes the batch in the store at the current wall-clock time in
            // milliseconds and reports that time as the closing time.
            const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count();
            store.closeBatch(terminal, batch.number, now);
            batch.closed = now;
          }
          return Answer{http::status::ok, batchJson(batch)};
        },
        reply);
  }
  if (route == "GET /cards/{pan}/balance" || route == "PUT /cards/{pan}/balance") {
    const std::string pan = parameter("pan");
    // The PAN is checked before any journal work; the reply shows it only masked.
    if (!isCardNumber(pan)) return reply(error(http::status::bad_request, "must be a card number of 8 to 19 digits", "pan"));
    std::optional<std::int64_t> balance;
    // PUT sets the balance before it is read back; GET only reads. A card with no balance is
    // answered with "balance": null.
    if (route.starts_with("PUT")) {
      const BalanceParse parsed = parseBalance(request.body());
      if (!parsed.balance) return reply(error(http::status::bad_request, parsed.error.message, parsed.error.field));
      balance = parsed.balance;
    }
    return journal(
        [pan, balance](journal::Ledger& ledger, journal::Store&) {
          if (balance) ledger.setBalance(pan, *balance);
          const std::optional<std::int64_t> left = ledger.balance(pan);
          return Answer{http::status::ok, {{"card", journal::maskPan(pan)}, {"balance", left ? json(*left) : json(nullptr)}}};
        },
        reply);
  }
  // Every entry of kRoutes has a branch above, so only a route added there without a handler gets
  // here.
  reply(error(http::status::not_found, "no such route"));
}

ControlServer::ControlServer(Server& server, Plane& plane, ControlOptions options)
    : impl_(std::make_unique<Impl>(server, plane, std::move(options))) {
  Impl& d = *impl_;
  // make_address, open, bind and listen throw std::system_error on failure, which is how the
  // constructor reports an address it cannot have.
  const tcp::endpoint endpoint(asio::ip::make_address(d.options.address), d.options.port);
  d.acceptor.open(endpoint.protocol());
  // Lets a restarted simulator bind the port while old connections linger.
  d.acceptor.set_option(tcp::acceptor::reuse_address(true));
  d.acceptor.bind(endpoint);
  d.acceptor.listen();
  // The port actually bound, which is a free one when 0 was asked for.
  d.port = d.acceptor.local_endpoint().port();
  // Only the names of this address pass the Host check, so a page of another site that
  // points a name of its own at this address (DNS rebinding) is refused.
  const asio::ip::address bound = endpoint.address();
  const std::string port = ":" + std::to_string(d.port);
  if (!bound.is_unspecified()) {
    d.hosts.push_back((bound.is_v6() ? "[" + bound.to_string() + "]" : bound.to_string()) + port);
    if (bound.is_loopback()) d.hosts.push_back("localhost" + port);
  }
  // The first accept is armed before the thread starts, so io.run() has work and does not return
  // at once.
  d.accept();
  d.thread = std::thread([&d] { d.io.run(); });
}

ControlServer::~ControlServer() {
  Impl& d = *impl_;
  // The acceptor is closed on the io thread, the only thread that uses it; this completes the
  // pending accept, which then stops accepting.
  asio::post(d.io, [&d] {
    beast::error_code ignored;
    d.acceptor.close(ignored);
  });
  {
    std::unique_lock lock(d.pendingMutex);
    // Waits for journal replies in flight, since their completions use this Impl.
    d.pendingDone.wait(lock, [&d] { return d.pending == 0; });
  }
  // Stopping drops any open sessions; join then waits for the io thread to leave run().
  d.io.stop();
  d.thread.join();
}

std::uint16_t ControlServer::port() const { return impl_->port; }

}  // namespace zenthor::control
