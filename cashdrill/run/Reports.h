#pragma once
// What a suite run tells: the live progress line, the table at the end, the JUnit XML file
// for CI servers and the CSV file with one row per exchange.
#include <string>

#include "run/Runner.h"
#include "run/Suite.h"

namespace cashdrill {

// "done 12/30 · passed 11 · failed 1 · 4.2 exchanges/s"
std::string ProgressLine(const Progress& progress);

// One row per step (exchanges, passed, failed, latency p50 and p99, the results seen), the
// failures under their step, and a last line with the totals.
std::string ResultTable(const Suite& suite, const RunReport& report);

// JUnit XML: one testsuite per till, one testcase per step, a failure (an expectation did
// not hold) or an error (the step could not be sent) with the exchanges' messages.
std::string JunitXml(const Suite& suite, const RunReport& report);

// CSV (RFC 4180, UTF-8): a header, then one row per exchange with the till, the step, the
// operation, the status, result, latency and error, and every field's request and response.
std::string CsvHeader();
std::string CsvRow(const Suite& suite, const Exchanged& exchanged);

// The value at quantile `q` (0..1) of a list, by nearest rank; 0 for an empty list.
double Percentile(std::vector<double> values, double q);

}  // namespace cashdrill
