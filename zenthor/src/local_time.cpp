#include "local_time.h"

#include "zenthor/journal/conventions.h"

namespace zenthor {

void LocalTime::refresh(std::time_t now) {
  if (now == second_) return;
  second_ = now;
  std::tm tm{};
  ::localtime_r(&now, &tm);
  // Years past 9999 would not fit the fixed widths: the fields are cut, never overrun.
  std::strftime(log_, sizeof log_, "%Y-%m-%d %H:%M:%S", &tm);
  std::strftime(compact_, sizeof compact_, "%Y%m%d%H%M%S", &tm);
  std::strftime(receipt_, sizeof receipt_, "%d.%m.%Y %H:%M:%S", &tm);
  std::strftime(yearDay_, sizeof yearDay_, journal::kRrnDay, &tm);
}

}  // namespace zenthor
