// The worker thread: its end reaches the user-interface thread, a free-on-terminate
// thread deletes itself there, a lower priority is a higher nice value, and a stopped
// thread's queued work never reaches a window that has gone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

#include "vcl/Forms.h"
#include "vcl/Thread.h"

namespace vcl {
namespace {

// Processes events until `done` holds; the deadline only guards against a hang.
bool waitUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 30000) {
    ProcessMessages();
    QThread::msleep(1);
  }
  return done();
}

class Worker : public TThread {
 public:
  explicit Worker(std::function<void(Worker&)> body) : TThread(true), body_(std::move(body)) {}
  ~Worker() override {
    Terminate();
    WaitFor();
    ++*destroyed;
  }
  std::shared_ptr<int> destroyed = std::make_shared<int>(0);

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(Worker&)> body_;
};

TEST(Thread, RunsAtLowerPriorityAndEndsOnTheUserInterfaceThread) {
  std::atomic<int> nice{0};
  const int processNice = ::getpriority(PRIO_PROCESS, 0);
  auto* worker = new Worker([&](Worker&) { nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); });
  worker->SetPriority(TThreadPriority::tpLower);
  worker->SetFreeOnTerminate(true);
  const std::shared_ptr<int> destroyed = worker->destroyed;
  bool ended = false;
  worker->OnTerminate = [&](TObject* sender) {
    EXPECT_EQ(sender, worker);
    EXPECT_EQ(QThread::currentThread(), qApp->thread());
    ended = true;
  };
  EXPECT_FALSE(worker->Started());
  worker->Start();
  ASSERT_TRUE(waitUntil([&] { return *destroyed == 1; }));  // freed itself after OnTerminate
  EXPECT_TRUE(ended);
  EXPECT_EQ(nice, std::min(processNice + 1, 19));
}

TEST(Thread, NeverStartedOrStoppedThreadsAreSimplyFreed) {
  auto idle = std::make_unique<Worker>([](Worker&) { ADD_FAILURE() << "never started"; });
  idle.reset();

  std::atomic<bool> running{false};
  auto busy = std::make_unique<Worker>([&](Worker& self) {
    running = true;
    while (!self.Terminated()) QThread::msleep(1);
  });
  bool ended = false;
  busy->OnTerminate = [&](TObject*) { ended = true; };
  busy->Start();
  while (!running) QThread::msleep(1);
  busy.reset();  // asks it to stop and waits
  ProcessMessages();
  EXPECT_FALSE(ended);  // its end no longer reaches anyone
}

TEST(Thread, QueuedWorkRunsOnTheUserInterfaceThreadInOrder) {
  std::vector<int> seen;
  auto* worker = new Worker([&](Worker&) {
    for (int i = 0; i < 100; ++i) Queue([&seen, i] {
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        seen.push_back(i);
      });
  });
  worker->SetFreeOnTerminate(true);
  const std::shared_ptr<int> destroyed = worker->destroyed;
  worker->Start();
  ASSERT_TRUE(waitUntil([&] { return *destroyed == 1; }));
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
}

}  // namespace
}  // namespace vcl
