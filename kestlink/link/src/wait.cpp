#include "wait.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>

namespace kestlink::detail {

namespace {

// How long a wait in a Qt program looks at the socket alone before it runs an event loop.
// A local service answers well within it, and the program's events notice no such pause.
// It stays above the scheduler tick (4 ms at 250 Hz): a shorter time-out is the CPU's next
// timer event, and reprogramming the timer on every wait cost more than the event loop in
// measurements on a virtual machine with busy CPUs.
constexpr auto kQuickWait = std::chrono::milliseconds(5);

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

Wait waitPoll(int fd, bool forWrite, int wakeFd, Clock::time_point deadline) {
  pollfd fds[2] = {{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0},
                   {wakeFd, POLLIN, 0}};
  for (;;) {
    const int ms = remainingMs(deadline);
    if (ms == 0) return Wait::TimedOut;
    const int n = ::poll(fds, 2, ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Wait::Ready;  // let the caller's read or write report it
    if (fds[1].revents) return Wait::Woken;
    if (fds[0].revents) return Wait::Ready;
  }
}

// A modal wait: the host program's timers, painting and input are dispatched meanwhile.
Wait waitInEventLoop(int fd, bool forWrite, int wakeFd, Clock::time_point deadline) {
  const int ms = remainingMs(deadline);
  if (ms == 0) return Wait::TimedOut;
  QEventLoop loop;
  QSocketNotifier io(fd, forWrite ? QSocketNotifier::Write : QSocketNotifier::Read);
  QSocketNotifier wake(wakeFd, QSocketNotifier::Read);
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&io, &QSocketNotifier::activated, &loop,
                   [&] { loop.exit(static_cast<int>(Wait::Ready)); });
  QObject::connect(&wake, &QSocketNotifier::activated, &loop,
                   [&] { loop.exit(static_cast<int>(Wait::Woken)); });
  QObject::connect(&timer, &QTimer::timeout, &loop,
                   [&] { loop.exit(static_cast<int>(Wait::TimedOut)); });
  timer.start(ms);
  const int code = loop.exec();
  switch (code) {
    case static_cast<int>(Wait::Ready):
    case static_cast<int>(Wait::Woken):
    case static_cast<int>(Wait::TimedOut):
      return static_cast<Wait>(code);
    default:
      // The application is quitting and nested loops return at once: finish without it.
      return waitPoll(fd, forWrite, wakeFd, deadline);
  }
}

}  // namespace

Wait waitFor(int fd, bool forWrite, int wakeFd, Clock::time_point deadline) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() != app->thread()) return waitPoll(fd, forWrite, wakeFd, deadline);
  const Clock::time_point quick = std::min(deadline, Clock::now() + kQuickWait);
  if (const Wait w = waitPoll(fd, forWrite, wakeFd, quick); w != Wait::TimedOut || quick == deadline) return w;
  return waitInEventLoop(fd, forWrite, wakeFd, deadline);
}

}  // namespace kestlink::detail
