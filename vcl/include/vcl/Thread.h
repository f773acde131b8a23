#pragma once
// A worker thread in the classic shape: Execute runs on its own thread, OnTerminate on
// the user-interface thread once Execute has returned. Work for the windows goes
// through vcl::Queue or vcl::Synchronize (Forms.h).
#include <atomic>
#include <memory>
#include <thread>

#include "vcl/Classes.h"

namespace vcl {

// Relative to the process: Lower and Lowest run with a higher nice value, Idle with the
// highest; raising above Normal needs the right to do so and is skipped without it.
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest };

class TThread : public TObject {
 public:
  // Created suspended, it waits for Start; otherwise it starts at once (a subclass then
  // must not rely on anything its own constructor sets, so prefer suspended).
  explicit TThread(bool createSuspended);
  // Asks Execute to stop and waits for it. A subclass whose Execute uses its members
  // must do the same in its own destructor, before they go.
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  void Start();  // once; later calls do nothing
  bool Started() const { return started_; }
  // Sets the flag Execute polls through Terminated().
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // Waits until Execute has returned. Never call it from the user-interface thread for a
  // thread that waits there in Synchronize.
  void WaitFor();

  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority priority) { priority_ = priority; }  // before Start
  // The object deletes itself on the user-interface thread after OnTerminate.
  bool FreeOnTerminate() const { return freeOnTerminate_; }
  void SetFreeOnTerminate(bool free) { freeOnTerminate_ = free; }

  // Runs on the user-interface thread after Execute has returned (also after it threw).
  TNotifyEvent OnTerminate;

 protected:
  virtual void Execute() = 0;

 private:
  struct Link {
    TThread* self;  // cleared by the destructor; read on the user-interface thread only
  };
  void Finished();

  std::thread thread_;
  std::shared_ptr<Link> link_;
  std::atomic<bool> terminated_{false};
  TThreadPriority priority_ = TThreadPriority::tpNormal;
  bool freeOnTerminate_ = false;
  bool started_ = false;
};

}  // namespace vcl
