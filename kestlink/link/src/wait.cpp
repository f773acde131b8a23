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
  if (app && QThread::currentThread() == app->thread())
    return waitInEventLoop(fd, forWrite, wakeFd, deadline);
  return waitPoll(fd, forWrite, wakeFd, deadline);
}

}  // namespace kestlink::detail
