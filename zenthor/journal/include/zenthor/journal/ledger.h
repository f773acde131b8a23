#pragma once
// What each operation means against the journal: the host's answer to a request, decided
// from the rows before it and written as a row of its own. docs/zenthor.md ("The journal")
// lists the operations and the host response codes.
//
// Every call below must run inside a transaction of the store (Store::begin ... commit); the
// writer (writer.h) does that on its own thread and commits many requests at once.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestlink/protocol.h"
#include "zenthor/journal/conventions.h"
#include "zenthor/journal/store.h"

namespace zenthor::journal {

// A card of the rules file: its number, expiry (YYMM) and starting balance in minor units
// (none: no limit), and the terminals (CRMID) whose requests use it when they send no card
// number.
struct Card {
  std::string pan;
  std::string expiry;
  std::optional<std::int64_t> balance;
  std::vector<std::string> terminals;
};

// What a balance request answers in Amount for a card without a limit (the test card, a card
// the rules file does not list or lists without a balance): 9999999999.99.
inline constexpr std::int64_t kUnlimitedBalance = 999'999'999'999;

// The fields of a request that the journal reads, texts in UTF-8.
struct Request {
  std::optional<std::int32_t> operation;      // 25 OperationCode
  std::optional<std::int32_t> origOperation;  // 34 OrigOperationCode
  std::optional<std::int32_t> trxIdCrm;       // 26 TrxIDCRM
  std::string amount;                         // 0 Amount, as sent
  std::string currency;                       // 4 CurrencyCode
  std::string pan;                            // 10 PAN, else the number of 12 TRACK2
  std::string expiry;                         // 11 CardExpiryDate, else from TRACK2
  std::string authCode;                       // 13 AuthorizationCode
  std::string rrn;                            // 14 ReferenceNumber
  std::string crmid;                          // 27 CRMID, the terminal
  std::string terminalOutId;                  // 93 TerminalOutID
  bool unreadableTrack2 = false;              // 12 TRACK2 was sent, with no PAN, and does not parse

  // Reads the fields of a request frame (texts in Windows-1251).
  static Request from(const kestlink::protocol::Fields& fields);
};

// A card as track 2 holds it: ";", the number, "=" or "D", the expiry as YYMM, the rest.
struct TrackCard {
  std::string_view number;
  std::string_view expiry;  // empty unless four digits follow the separator
};
TrackCard cardOfTrack2(std::string_view track);

// How a rule of the rules file answered instead of the ledger.
struct RuleAnswer {
  std::int32_t status = 1;   // Status of the answer
  std::string responseCode;  // its ResponseCodeHost, "" when none
  bool sent = true;          // false: the rule drops the connection or never answers
};

// The host's answer, for the server to build its response from.
struct Decision {
  std::int64_t row = 0;  // the journal row; 0 when the journal failed (see `error`)
  std::int32_t status = 1;
  std::string responseCode;  // ResponseCodeHost; "" for a rule's answer that sets none
  std::string text;          // TextResponse (UTF-8); "" leaves it to the rule
  std::int64_t stan = 0;     // trace number: TrxID, TrxIDHost and the RRN derive from it
  std::chrono::system_clock::time_point when;
  std::string rrn;                     // ReferenceNumber; "" when the host took no part
  std::string authCode;                // AuthorizationCode of an approval; "" otherwise
  std::string card;                    // masked card number of a card operation; "" otherwise
  std::string expiry;                  // its expiry (YYMM)
  std::optional<std::int64_t> amount;  // an Amount to answer instead of the echo (the balance)
  std::vector<std::string> receipt;    // receipt lines (UTF-8); empty: the usual receipt
  std::string note;                    // for the log line: what the answer did ("cancels row 12", "declined: ...")
  std::string error;                   // the journal failed: why; the answer is then a decline "96"
};

// A batch's totals as the settlement answers them: receipt lines, and one line for
// TextResponse.
std::vector<std::string> totalsReceipt(const Batch& batch);
std::string totalsLine(const Totals& totals);

class Ledger {
 public:
  Ledger(Store& store, const std::vector<Card>& cards);

  // The host's own answer to `request` from `client` (address:port), written as a row.
  Decision decide(const Request& request, const std::string& client);
  // A rule's answer, written as a row; an approved debit or credit joins the batch and
  // moves the card like any other, nothing else changes.
  Decision record(const Request& request, const std::string& client, const RuleAnswer& answer);
  // The answer of `row` never reached its client: an approval is reversed (its effects
  // undone, out of every total), anything else marked undelivered. A row no longer
  // answered (already cancelled or reversed) stays as it is. Returns the row's state.
  State undelivered(std::int64_t row);

  // A card's balance in minor units, none for a card without a limit. Setting it gives the
  // card that limit from now on, for this ledger's life (the rules file's stays as it is).
  std::optional<std::int64_t> balance(const std::string& pan);
  void setBalance(const std::string& pan, std::int64_t balance);

 private:
  struct CardUse;
  struct Draft;
  Draft draft(const Request& request, const std::string& client);
  CardUse cardOf(const Request& request) const;
  Decision finish(Draft& d);
  void apply(const Row& row, int sign);
  void decideCancel(Draft& d);
  void decideRefund(Draft& d);
  void decideSettlement(Draft& d);
  void decideMovement(Draft& d, Kind kind);
  void decideRepeat(Draft& d, const Row& first);

  Store& store_;
  std::map<std::string, Card> cards_;                 // by PAN
  std::map<std::string, std::string> terminalCards_;  // CRMID -> PAN
};

}  // namespace zenthor::journal
