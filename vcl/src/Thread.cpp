#include "vcl/Thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vcl/Forms.h"

namespace vcl {
namespace {

// Linux gives each thread its own nice value, addressed by its thread ID.
void ApplyPriority(TThreadPriority priority) {
  int delta = 0;
  switch (priority) {
    case TThreadPriority::tpIdle: delta = 19; break;
    case TThreadPriority::tpLowest: delta = 2; break;
    case TThreadPriority::tpLower: delta = 1; break;
    case TThreadPriority::tpNormal: return;
    case TThreadPriority::tpHigher: delta = -1; break;
    case TThreadPriority::tpHighest: delta = -2; break;
  }
  errno = 0;
  const int base = ::getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return;
  const int nice = std::clamp(base + delta, -20, 19);
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice);  // may be refused above Normal
}

}  // namespace

TThread::TThread(bool createSuspended) : link_(std::make_shared<Link>(Link{this})) {
  if (!createSuspended) Start();
}

TThread::~TThread() {
  link_->self = nullptr;
  Terminate();
  WaitFor();
}

void TThread::Start() {
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this, link = link_] {
    ApplyPriority(priority_);
    try {
      Execute();
    } catch (...) {
      // Nothing waits for a worker's result; its end is reported as usual.
    }
    Queue([link] {
      if (link->self) link->self->Finished();
    });
  });
}

void TThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TThread::Finished() {
  Fire(OnTerminate, this);
  if (freeOnTerminate_) delete this;
}

}  // namespace vcl
