// Payments against the simulator on a loopback port, through objects made by class ID.
#include <QTimer>

#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "Kestlink.h"
#include "kestlink/link.h"
#include "zenthor/loopback.h"

namespace kestlink::testing {
namespace {

namespace status = protocol::status;

// A simulator rule matching exactly one amount, since its minimum and maximum are both set to it.
// The action chooses what the simulator does, and the status is the one the rule carries, approved
// unless given.
zenthor::Rule byAmount(std::int64_t amount, zenthor::Action action, std::int32_t status = status::kApproved) {
  zenthor::Rule rule;
  rule.amountMin = rule.amountMax = amount;
  rule.action = action;
  rule.status = status;
  return rule;
}

// Gives the 'nothing listens' case a loopback port with no simulator behind it, so the connect
// attempt itself fails.
std::int32_t closedPort() { return zenthor::testing::closedLoopbackPort(); }

// Outcome of one run. status and errorCode start at -1 so a value never read does not pass for 0,
// and response is the record Exchange fills.
struct Result {
  std::int32_t status = -1;
  std::int32_t errorCode = -1;
  std::string errorText;
  ComPtr<ITransData> response;
};

class Payment : public KestlinkTest {
 protected:
  // One run the way the emulator makes it: three objects by class ID, the request, Init,
  // Connect, Exchange, the error of the channel, Done.
  Result pay(const std::string& amount, std::int32_t timeLimit = 30, const std::string& host = "127.0.0.1",
             std::int32_t port = -1) {
    ComPtr<ITransData> request = record();
    Result result;
    result.response = record();
    ComPtr<ITransChannel> channel = this->channel();
    // Kept as a raw pointer only for the length of the run, so a timer firing inside Exchange can
    // reach the channel and cancel it; finish sets it back to null.
    channel_ = channel.get();
    check(request->set_Amount(Bstr::fromUtf8(amount).get()));
    check(request->set_OperationCode(protocol::operation::kPayment));
    std::int32_t out = 0;
    check(channel->Init(&out));
    // A negative port means the simulator's own. Any other value, even one out of range like
    // 70000, goes to Connect as given.
    check(channel->Connect(Bstr::fromUtf8(host).get(), port < 0 ? this->port() : port, 0, &out));
    ITransData* req = request.get();
    // Exchange gets the address of the request pointer and the response's in-out slot. Its own
    // result lands in out, which is not used here, since finish reads the status from the response
    // record.
    check(channel->Exchange(&req, result.response.inOut(), timeLimit, &out));
    return finish(channel, result);
  }

  // Collects the outcome while the channel is still open: the status from the response record,
  // then the channel's error code and text, then Done, and only then clears channel_. Every call
  // goes through check, so a failing HRESULT throws instead of returning.
  Result finish(ComPtr<ITransChannel>& channel, Result& result) {
    check(result.response->get_Status(&result.status));
    check(channel->GetErrorCode(&result.errorCode));
    Bstr text;
    check(channel->GetErrorText(text.out()));
    result.errorText = text.toUtf8();
    check(channel->Done());
    channel_ = nullptr;
    // Moves out of the caller's Result, leaving that object emptied.
    return std::move(result);
  }

  ITransChannel* channel_ = nullptr;  // the channel of the run in progress
};

// Amount 1001 matches none of the rules, so the simulator approves it and status 1 is expected;
// each other amount gets the status its rule sets. Every service status, approval or not, leaves
// the channel's error code at 0 with no error text.
TEST_F(Payment, StatusesOfTheService) {
  serve({byAmount(2002, zenthor::Action::Answer, 2), byAmount(1313, zenthor::Action::Answer, 13),
         byAmount(1616, zenthor::Action::Answer, 16), byAmount(1717, zenthor::Action::Answer, 17)});
  for (auto [amount, status] : {std::pair{"1001", 1}, {"2002", 2}, {"1313", 13}, {"1616", 16}, {"1717", 17}}) {
    SCOPED_TRACE(amount);
    Result r = pay(amount);
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.errorCode, 0);
    EXPECT_EQ(r.errorText, "");
    Bstr text;
    check(r.response->get_TextResponse(text.out()));
    EXPECT_NE(text.toUtf8(), "") << "the service's answer is in the record";
  }
}

TEST_F(Payment, FaultsEndInAStatusWithAnErrorText) {
  serve({byAmount(3434, zenthor::Action::Drop), byAmount(7777, zenthor::Action::Malformed)});
  // Each case breaks the run at a different point, from resolving and connecting to reading the
  // reply. The .invalid host is a reserved domain that never resolves, and 70000 is above the
  // largest TCP port, 65535. A dropped connection ends in kNoConnection, while a malformed reply
  // ends in kUndetermined.
  struct Case {
    const char* what;
    std::string amount, host;
    std::int32_t port;  // -1: the simulator's
    std::int32_t status, errorCode;
  } cases[] = {
      {"nothing listens", "1001", "127.0.0.1", closedPort(), status::kNoConnection, kErrConnect},
      {"name does not resolve", "1001", "no-such-host.invalid", -1, status::kNoConnection, kErrResolve},
      {"port out of range", "1001", "127.0.0.1", 70000, status::kNoConnection, kErrBadPort},
      {"connection dropped", "3434", "127.0.0.1", -1, status::kNoConnection, kErrConnectionLost},
      {"malformed reply", "7777", "127.0.0.1", -1, status::kUndetermined, kErrMalformedReply},
  };
  // Every case must also leave a non-empty error text, whatever its status and code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = pay(c.amount, 30, c.host, c.port);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.errorCode, c.errorCode);
    EXPECT_NE(r.errorText, "");
  }
}

// Neither Init nor Connect is called, yet Exchange still returns a success HRESULT, which check
// accepts. The failure shows only in the status written to its out argument and in the error code
// kErrNotConnected.
TEST_F(Payment, ExchangeWithoutConnectHasNoConnection) {
  serve({});
  ComPtr<ITransData> request = record(), response = record();
  ComPtr<ITransChannel> channel = this->channel();
  std::int32_t status = -1, code = 0;
  ITransData* req = request.get();
  ITransData* resp = response.get();
  check(channel->Exchange(&req, &resp, 5, &status));
  check(channel->GetErrorCode(&code));
  EXPECT_EQ(status, status::kNoConnection);
  EXPECT_EQ(code, kErrNotConnected);
}

// The silent rule never answers, so with a limit of 1 second the wait ends by timeout: status
// kUndetermined with kErrTimeout and a text.
TEST_F(Payment, TimeLimitAgainstASilentService) {
  serve({byAmount(9999, zenthor::Action::Silent)});
  Result r = pay("9999", 1);
  EXPECT_EQ(r.status, status::kUndetermined);
  EXPECT_EQ(r.errorCode, kErrTimeout);
  EXPECT_NE(r.errorText, "");
}

// The emulator's cancel poll: a timer of the program calls Cancel while Exchange waits.
TEST_F(Payment, CancelFromATimerWhileTheEventLoopRuns) {
  serve({byAmount(5353, zenthor::Action::Silent)});
  int ticks = 0;
  QTimer ticker;
  // The ticker counts every 10 ms. The one-shot at 200 ms can only find ticks above zero if Qt's
  // event loop kept running inside Exchange.
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(10);
  QTimer::singleShot(200, [&] {
    // ASSERT_NE inside the lambda only returns from the lambda, so the test goes on without
    // cancelling.
    ASSERT_NE(channel_, nullptr);
    EXPECT_GT(ticks, 0) << "timers run while Exchange waits";
    check(channel_->Cancel());
  });
  // With a 60-second limit and a silent service, only the Cancel at 200 ms can end this run. A
  // cancel is reported as status kCancelled with error code 0, not as a channel error.
  Result r = pay("5353", 60);
  EXPECT_EQ(r.status, status::kCancelled);
  EXPECT_EQ(r.errorCode, 0);
  EXPECT_TRUE(simulator_->waitForLine("5353")) << "the service saw the request";
}

// A handler inside the wait drops every reference the caller had; the exchange still
// ends normally and the objects go afterwards.
TEST_F(Payment, ReleasedInsideTheWait) {
  serve({byAmount(5353, zenthor::Action::Silent)});
  ComPtr<ITransData> request = record(), response = record();
  ComPtr<ITransChannel> channel = this->channel();
  ITransChannel* raw = channel.get();
  ITransData* req = request.get();
  ITransData* resp = response.get();
  std::int32_t out = 0;
  check(request->set_Amount(Bstr::fromUtf8("5353").get()));
  check(channel->Connect(Bstr::fromUtf8("127.0.0.1").get(), port(), 0, &out));
  // The lambda captures by reference. It drops the test's references to all three objects while
  // Exchange is still waiting on them, then cancels through the raw pointer; Exchange must still
  // return normally through raw.
  QTimer::singleShot(100, [&] {
    channel.reset();
    request.reset();
    response.reset();
    raw->Cancel();
  });
  // req and resp are raw copies taken earlier, so resetting the ComPtrs does not change the
  // arguments Exchange already holds.
  check(raw->Exchange(&req, &resp, 60, &out));
  EXPECT_EQ(out, 53);
}

// The response slot starts empty, so Exchange must create a record and hand it back. Amount 1001
// matches no rule and comes back approved.
TEST_F(Payment, ResponseRecordIsMadeWhenNoneIsGiven) {
  serve({});
  ComPtr<ITransData> request = record();
  ComPtr<ITransChannel> channel = this->channel();
  std::int32_t out = 0;
  check(request->set_Amount(Bstr::fromUtf8("1001").get()));
  check(channel->Connect(Bstr::fromUtf8("127.0.0.1").get(), port(), 0, &out));
  ITransData* req = request.get();
  ComPtr<ITransData> response;
  check(channel->Exchange(&req, response.out(), 30, &out));
  ASSERT_TRUE(response);
  std::int32_t status = 0;
  check(response->get_Status(&status));
  EXPECT_EQ(status, status::kApproved);
}

// The receipt holds UTF-8 Cyrillic and '~' marks. It must come back byte for byte after the trip
// through the service and the record's text conversion.
TEST_F(Payment, ReceiptTextKeepsItsLineMarks) {
  zenthor::Rule rule = byAmount(4242, zenthor::Action::Answer);
  rule.receipt = "ЧЕК~ИТОГО 42.42~";
  serve({rule});
  Result r = pay("4242");
  Bstr receipt;
  check(r.response->get_ReceiptData(receipt.out()));
  EXPECT_EQ(receipt.toUtf8(), "ЧЕК~ИТОГО 42.42~");
}

// Runs on the base fixture, whose SetUp registered the library. Unregistering it first makes
// creation fail with REGDB_E_CLASSNOTREG, which check turns into a ComError, and registering a
// path that does not exist must fail. The 5 is CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, the
// context create() uses.
TEST_F(KestlinkTest, UnregisteredClassAndMissingLibrary) {
  ASSERT_EQ(comreg("-u " KESTLINK_LIBRARY), 0);
  ComPtr<ITransChannel> channel;
  EXPECT_EQ(createInstance(CLSID_TransChannel, nullptr, 5, IID_ITransChannel, channel.outVoid()), REGDB_E_CLASSNOTREG);
  EXPECT_THROW(check(REGDB_E_CLASSNOTREG), ComError);
  EXPECT_NE(comreg("/no/such/library.so"), 0);

  // Registered, then the library is gone.
  host::testing::TempDir dir;
  // A copy is registered and then deleted, so the registry names a file that is gone. Creation
  // fails with CO_E_DLLNOTFOUND, and the error message must name the file.
  std::filesystem::copy_file(KESTLINK_LIBRARY, dir / "libkestlink.so");
  ASSERT_EQ(comreg((dir / "libkestlink.so").string()), 0);
  std::filesystem::remove(dir / "libkestlink.so");
  HRESULT hr = createInstance(CLSID_TransChannel, nullptr, 5, IID_ITransChannel, channel.outVoid());
  EXPECT_EQ(hr, CO_E_DLLNOTFOUND);
  try {
    check(hr);
  } catch (const ComError& e) {
    EXPECT_NE(std::string(e.what()).find("libkestlink.so"), std::string::npos) << e.what();
  }
  // A class ID the library does not offer, and an interface a class does not have.
  ASSERT_EQ(comreg(KESTLINK_LIBRARY), 0);
  EXPECT_EQ(createInstance(CLSID_TransData, nullptr, 5, IID_ITransChannel, channel.outVoid()), E_NOINTERFACE);
  takeErrorInfo();
}

}  // namespace
}  // namespace kestlink::testing

namespace kestlink::testing {
namespace {

// What the emulator does for one approved payment: the three objects by class ID, the
// request written through the write slots, then every response property read through
// its read slot.
TEST_F(Payment, ApprovedPaymentReadsEveryResponsePropertyThroughItsSlot) {
  serve({});
  ComPtr<ITransData> request = record(), response = record();
  ComPtr<ITransChannel> channel = this->channel();
  // Read slots 7, 9 and 39 are Amount, CurrencyCode and CRMID, and each write slot is the next
  // one, hence slot + 1. Likewise 14 and 36 below are the write slots after read slots 13 and 35.
  const std::pair<int, std::string> texts[] = {{7, "1001"}, {9, "643"}, {39, "00000001"}};
  for (const auto& [slot, value] : texts) check(callSlot(request.get(), slot + 1, Bstr::fromUtf8(value).get()));
  check(callSlot(request.get(), 14, std::int32_t{3}));  // CardEntryMode
  check(callSlot(request.get(), 36, std::int32_t{1}));  // OperationCode
  std::int32_t out = 0;
  // Channel slots: 7 is Init, 9 Connect, 11 Exchange and 8 Done.
  check(callSlot(channel.get(), 7, &out));
  check(callSlot(channel.get(), 9, Bstr::fromUtf8("127.0.0.1").get(), port(), std::int32_t{0}, &out));
  ITransData* req = request.get();
  check(callSlot(channel.get(), 11, &req, response.inOut(), std::int32_t{30}, &out));
  // Done comes before any response property is read, so the record must keep its values after the
  // channel has finished.
  check(callSlot(channel.get(), 8));

  std::map<std::string, std::string> read;
  // Each property is read through its read slot as text or number, as kProperties says, and kept
  // as a string so one map holds both kinds.
  for (const auto& p : kProperties) {
    if (p.text) {
      Bstr text;
      check(callSlot(response.get(), p.readSlot, text.out()));
      read[p.name] = text.toUtf8();
    } else {
      std::int32_t number = -1;
      check(callSlot(response.get(), p.readSlot, &number));
      read[p.name] = std::to_string(number);
    }
  }
  EXPECT_EQ(read["Status"], "1");
  EXPECT_EQ(read["ErrorCode"], "0");
  EXPECT_EQ(read["ErrorText"], "");
  EXPECT_EQ(read["ServiceAddress"], "127.0.0.1:" + std::to_string(port()));
  for (const char* filled : {"AuthorizationCode", "ReferenceNumber", "ResponseCodeHost", "TextResponse",
                             "TerminalDateTime", "ReceiptData"})
    EXPECT_NE(read[filled], "") << filled;
  EXPECT_NE(read["ReceiptData"].find('~'), std::string::npos);
  EXPECT_EQ(read["TRACK2"], "") << "nothing the service did not send";
}

}  // namespace
}  // namespace kestlink::testing

namespace kestlink::testing {
namespace {

// The console program makes the same run and prints the response.
TEST_F(Payment, ConsoleProgramPrintsTheResponse) {
  serve({byAmount(1616, zenthor::Action::Answer, 16)});
  // Runs the console program against the simulator's port with stderr merged into stdout. It reads
  // until fread returns 0 and takes the exit code from pclose.
  auto run = [&](const std::string& amount, int& rc) {
    std::string command = std::string(KESTPAY) + " --port " + std::to_string(port()) + " --amount " + amount + " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    rc = WEXITSTATUS(::pclose(pipe));
    return output;
  };
  int rc = -1;
  std::string output = run("1001", rc);
  EXPECT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("Status = 1\n"), std::string::npos) << output;
  EXPECT_NE(output.find("ReceiptData = \""), std::string::npos) << output;
  // A non-approval status from the service leaves the channel error at 0, so kestpay still exits 0
  // and prints the status.
  output = run("1616", rc);
  EXPECT_EQ(rc, 0) << output;
  EXPECT_NE(output.find("Status = 16\n"), std::string::npos) << output;

  // With the library unregistered, creating the first object throws inside kestpay, which exits 1
  // with a message saying the class is not registered.
  ASSERT_EQ(comreg("-u " KESTLINK_LIBRARY), 0);
  output = run("1001", rc);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(output.find("is not registered"), std::string::npos) << output;
}

}  // namespace
}  // namespace kestlink::testing

namespace kestlink::testing {
namespace {

// A thread without an event loop simply waits; Cancel may come from another thread.
using CrossThread = Payment;

// The worker sets up its own apartment and makes and uses its objects inside an inner scope, so
// they are released before uninitialize. It publishes the channel through an atomic just before
// Exchange.
TEST_F(CrossThread, CancelReachesAPlainWait) {
  serve({byAmount(5353, zenthor::Action::Silent)});
  std::atomic<ITransChannel*> waiting{nullptr};
  std::int32_t status = -1;
  std::thread worker([&] {
    ASSERT_TRUE(Succeeded(initialize()));
    {
      ComPtr<ITransData> request = record(), response = record();
      ComPtr<ITransChannel> channel = this->channel();
      std::int32_t out = 0;
      check(request->set_Amount(Bstr::fromUtf8("5353").get()));
      check(channel->Connect(Bstr::fromUtf8("127.0.0.1").get(), port(), 0, &out));
      waiting = channel.get();
      ITransData* req = request.get();
      check(channel->Exchange(&req, response.inOut(), 60, &status));
      waiting = nullptr;
    }
    uninitialize();
  });
  // The main thread first waits until the simulator has the request line, then spins for the
  // pointer and cancels from its own thread. join makes status safe to read.
  ASSERT_TRUE(simulator_->waitForLine("5353"));
  while (!waiting) std::this_thread::yield();  // set before the request went out
  check(waiting.load()->Cancel());
  worker.join();
  EXPECT_EQ(status, status::kCancelled);
}

}  // namespace
}  // namespace kestlink::testing
