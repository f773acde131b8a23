#pragma once
// The local time as the simulator writes it into answers and log lines, formatted once a
// second rather than once a line.
#include <ctime>
#include <string_view>

namespace zenthor {

class LocalTime {
 public:
  // Takes the current second; formats only when it has changed.
  void refresh(std::time_t now = std::time(nullptr));

  std::time_t second() const { return second_; }

  std::string_view log() const { return {log_, 19}; }          // "2026-12-12 15:40:01"
  std::string_view compact() const { return {compact_, 14}; }  // "20261212154001"
  std::string_view receipt() const { return {receipt_, 19}; }  // "12.12.2026 15:40:01"
  std::string_view yearDay() const { return {yearDay_, 5}; }   // "26346": year and day of year

 private:
  std::time_t second_ = -1;
  char log_[32] = {};
  char compact_[32] = {};
  char receipt_[32] = {};
  char yearDay_[32] = {};
};

}  // namespace zenthor
