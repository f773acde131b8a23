#pragma once
// Waiting for a socket without stopping the host program: a nested Qt event loop on the
// application's thread, poll() elsewhere.
#include <chrono>

namespace kestlink::detail {

using Clock = std::chrono::steady_clock;

// Values from 1, so that they differ from the exit code of a loop that never ran.
enum class Wait { Ready = 1, Woken, TimedOut };

// Waits until `fd` is readable (or writable when `forWrite`), `wakeFd` is readable, or
// `deadline` passes. Errors and hang-ups on `fd` count as Ready: the next read or write
// reports them.
Wait waitFor(int fd, bool forWrite, int wakeFd, Clock::time_point deadline);

}  // namespace kestlink::detail
