/*
 * Builds till requests with currency 643 and terminal 00000001 unless another is given. Booked
 * pairs a Store opened for writing with a Ledger and commits each call in a transaction of its
 * own.
 */
#pragma once
// Requests as a till sends them, and a ledger that commits each one, for the journal's tests.
#include <string>
#include <type_traits>

#include "zenthor/journal/ledger.h"
#include "zenthor/journal/store.h"

namespace zenthor::journal::testing {

inline Request request(std::int32_t operation, const std::string& amount = "", const std::string& crmid = "00000001") {
  Request r;
  r.operation = operation;
  r.amount = amount;
  r.currency = "643";
  r.crmid = crmid;
  return r;
}

inline Request pay(const std::string& amount, const std::string& crmid = "00000001") {
  return request(1, amount, crmid);
}

inline Request cancel(const std::string& amount, const std::string& authCode,
                      std::optional<std::int32_t> origOperation = std::nullopt, const std::string& crmid = "00000001") {
  Request r = request(4, amount, crmid);
  r.authCode = authCode;
  r.origOperation = origOperation;
  return r;
}

inline Request refund(const std::string& amount, const std::string& rrn, const std::string& authCode = "") {
  // Refunds take no terminal argument and always go to 00000001.
  Request r = request(29, amount);
  r.rrn = rrn;
  r.authCode = authCode;
  return r;
}

// A ledger whose every call is a transaction of its own, as the writer's are.
class Booked {
 public:
  explicit Booked(const std::string& path = ":memory:", const std::vector<Card>& cards = {})
      : store_(path, Store::Access::Write), ledger_(store_, cards) {}

  Decision operator()(const Request& r) {
    // Every request comes from one fixed peer address.
    return inTransaction([&] { return ledger_.decide(r, "127.0.0.1:40000"); });
  }
  Decision record(const Request& r, const RuleAnswer& answer) {
    return inTransaction([&] { return ledger_.record(r, "127.0.0.1:40000", answer); });
  }
  State undelivered(std::int64_t row) {
    return inTransaction([&] { return ledger_.undelivered(row); });
  }

  // value() throws std::bad_optional_access when no such row exists.
  Row row(std::int64_t id) { return store_.row(id).value(); }
  Totals openTotals(const std::string& crmid = "00000001") {
    const std::vector<Batch> open = store_.batches({crmid, std::nullopt, true});
    // With no open batch for the terminal, the totals are all zero.
    return open.empty() ? Totals{} : open.front().totals;
  }
  Store& store() { return store_; }

 private:
  template <typename F>
  std::invoke_result_t<F> inTransaction(F f) {
    // The result is committed only after f returns normally.
    store_.begin();
    auto result = f();
    store_.commit();
    return result;
  }

  // Declared before ledger_, so it is built first and the Ledger is constructed on a Store that is
  // already open.
  Store store_;
  Ledger ledger_;
};

}  // namespace zenthor::journal::testing
