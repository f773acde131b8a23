/*
 * Turns a run's results into a live progress line, a fixed-width console table, JUnit XML and CSV
 * rows. RunReport.cases is indexed by step, then by till: the table sums a step's tills, while the
 * XML gives each till its own testsuite. Latencies are summarised by nearest-rank percentiles, and
 * text bound for XML or CSV is made representable first.
 */
#include "run/Reports.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "core/FieldTable.h"
#include "host/codec.h"

namespace cashdrill {

namespace {

std::string fixed(double value, int decimals) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
  return buffer;
}

double seconds(std::chrono::nanoseconds d) { return std::chrono::duration<double>(d).count(); }

// A zero elapsed time, as at the very start, gives 0 rather than a division by zero.
double perSecond(int count, std::chrono::nanoseconds elapsed) {
  return elapsed.count() > 0 ? count / seconds(elapsed) : 0.0;
}

// Pads or cuts UTF-8 text to `width` characters.
std::string cell(const std::string& text, std::size_t width, bool right = false) {
  // Counting characters, not bytes, keeps Cyrillic names aligned; a longer text keeps width-1
  // characters and ends in an ellipsis, so the cell is exactly width characters wide.
  std::size_t chars = host::utf8::charCount(text);
  std::string out = text;
  if (chars > width) {
    std::size_t keep = 0, seen = 0;
    while (keep < out.size() && seen < width - 1) {
      ++keep;
      while (keep < out.size() && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) ++keep;
      ++seen;
    }
    out = out.substr(0, keep) + "…";
    chars = width;
  }
  // After a cut chars equals width and the pad is empty; otherwise "12" at width 9 with right set
  // becomes seven spaces then "12".
  const std::string pad(width - chars, ' ');
  return right ? pad + out : out + pad;
}

std::string stepLabel(const Suite& suite, int step) {
  return std::to_string(step + 1) + ". " + suite.steps[static_cast<std::size_t>(step)].name;
}

// The results of a step with how often each came, when there was more than one.
std::string resultsOf(const std::vector<std::pair<std::string, int>>& results) {
  // A single result is shown bare, without its count; several read as "A ×3, B ×1".
  if (results.size() == 1) return results[0].first;
  std::string text;
  for (const auto& [result, count] : results) text += (text.empty() ? "" : ", ") + result + " ×" + std::to_string(count);
  return text;
}

// XML 1.0 cannot hold control characters but tab and line ends, not even escaped.
std::string xmlText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') c = '?';
  return text;
}

std::string csvCell(const std::string& text) {
  // Only a text with a comma, quote or line end is quoted, and inner quotes are doubled, so a"b
  // becomes "a""b".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) out += c == '"' ? "\"\"" : std::string(1, c);
  return out + "\"";
}

// An absent field gives an empty cell, so every row keeps the header's columns.
std::string lookUp(const std::vector<std::pair<int, std::string>>& values, int id) {
  for (const auto& [field, value] : values)
    if (field == id) return value;
  return {};
}

}  // namespace

double Percentile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  // Nearest rank: with 10 values, q=0.99 gives rank ceil(9.9)=10, the largest, and q=0.5 gives 5,
  // the fifth smallest; the clamp keeps q=0 at the smallest.
  const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

std::string ProgressLine(const Progress& p) {
  return "done " + std::to_string(p.done) + "/" + std::to_string(p.total) + " · passed " + std::to_string(p.passed) +
         " · failed " + std::to_string(p.failed) + " · " + fixed(perSecond(p.done, p.elapsed), 1) + " exchanges/s";
}

std::string ResultTable(const Suite& suite, const RunReport& report) {
  std::size_t nameWidth = 4;
  for (std::size_t s = 0; s < suite.steps.size(); ++s)
    nameWidth = std::max(nameWidth, host::utf8::charCount(stepLabel(suite, static_cast<int>(s))));
  // Names are capped at 40 characters so one long step name cannot widen the whole table; the
  // minimum of 4 fits the "Step" header.
  nameWidth = std::min<std::size_t>(nameWidth, 40);
  std::ostringstream out;
  out << cell("Step", nameWidth) << "  Exchanges  Passed  Failed     p50 ms     p99 ms  Result\n";
  int failed = 0;
  for (std::size_t s = 0; s < suite.steps.size(); ++s) {
    CaseTotals sum;
    for (const CaseTotals& c : report.cases[s]) {
      sum.exchanges += c.exchanges;
      sum.passed += c.passed;
      sum.latenciesMs.insert(sum.latenciesMs.end(), c.latenciesMs.begin(), c.latenciesMs.end());
      for (const auto& [result, count] : c.results) sum.countResult(result, count);
    }
    const int stepFailed = sum.exchanges - sum.passed;
    failed += stepFailed;
    const bool latency = !sum.latenciesMs.empty();
    out << cell(stepLabel(suite, static_cast<int>(s)), nameWidth) << "  " << cell(std::to_string(sum.exchanges), 9, true)
        << "  " << cell(std::to_string(sum.passed), 6, true) << "  " << cell(std::to_string(stepFailed), 6, true) << "  "
        << cell(latency ? fixed(Percentile(sum.latenciesMs, 0.5), 3) : "-", 9, true) << "  "
        << cell(latency ? fixed(Percentile(sum.latenciesMs, 0.99), 3) : "-", 9, true) << "  "
        << (sum.results.empty() ? "-" : resultsOf(sum.results)) << "\n";
    // The failures under their step: a few of each till, so that one bad till shows.
    std::size_t shown = 0, left = 0;
    for (std::size_t t = 0; t < report.cases[s].size(); ++t) {
      const CaseTotals& c = report.cases[s][t];
      for (std::size_t m = 0; m < c.messages.size(); ++m) {
        // At most three messages per till and ten per step are printed: with two tills of five
        // messages each, three plus three show and four are counted as left.
        if (shown < 10 && m < 3) {
          out << "    " << (suite.tills > 1 ? "till " + std::to_string(t + 1) + ", " : "") << c.messages[m] << "\n";
          ++shown;
        } else {
          ++left;
        }
      }
      // Failures beyond the kept messages are added too, so the "more" line counts every failed or
      // errored exchange not printed.
      left += static_cast<std::size_t>(c.failed + c.errors) - c.messages.size();
    }
    if (left > 0) out << "    … and " << left << " more\n";
  }
  out << report.exchanges << " exchanges on " << suite.tills << (suite.tills == 1 ? " till" : " tills") << ": "
      << report.passed << " passed, " << failed << " failed in " << fixed(seconds(report.elapsed), 1) << " s ("
      << fixed(perSecond(report.exchanges, report.elapsed), 1) << " exchanges/s)\n";
  return out.str();
}

std::string JunitXml(const Suite& suite, const RunReport& report) {
  pugi::xml_document doc;
  pugi::xml_node declaration = doc.append_child(pugi::node_declaration);
  declaration.append_attribute("version") = "1.0";
  declaration.append_attribute("encoding") = "UTF-8";
  pugi::xml_node all = doc.append_child("testsuites");
  all.append_attribute("name") = xmlText(suite.name).c_str();
  char timestamp[32];
  // One local timestamp, taken when the report is built, is given to every testsuite.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(timestamp, sizeof timestamp, "%Y-%m-%dT%H:%M:%S", &local);

  int allTests = 0, allFailures = 0, allErrors = 0;
  for (int till = 1; till <= suite.tills; ++till) {
    pugi::xml_node ts = all.append_child("testsuite");
    const std::string name = suite.name + ".till" + std::to_string(till);
    int failures = 0, errors = 0;
    std::chrono::nanoseconds time{};
    ts.append_attribute("name") = xmlText(name).c_str();
    pugi::xml_node properties = ts.append_child("properties");
    pugi::xml_node service = properties.append_child("property");
    service.append_attribute("name") = "service";
    service.append_attribute("value") = xmlText(suite.address + ":" + suite.port).c_str();
    for (std::size_t s = 0; s < suite.steps.size(); ++s) {
      // cases[s] holds one entry per till, so till t reads index t-1.
      const CaseTotals& c = report.cases[s][static_cast<std::size_t>(till - 1)];
      time += c.time;
      pugi::xml_node tc = ts.append_child("testcase");
      tc.append_attribute("name") = xmlText(stepLabel(suite, static_cast<int>(s))).c_str();
      tc.append_attribute("classname") = xmlText(name).c_str();
      tc.append_attribute("time") = fixed(seconds(c.time), 3).c_str();
      if (c.failed + c.errors == 0) continue;
      // An expectation that did not hold is a failure; a step that could not be sent only, an error.
      const bool failure = c.failed > 0;
      ++(failure ? failures : errors);
      pugi::xml_node problem = tc.append_child(failure ? "failure" : "error");
      problem.append_attribute("message") = xmlText(c.messages.empty() ? "" : c.messages.front()).c_str();
      problem.append_attribute("type") = failure ? "expectation" : "input";
      std::string text;
      for (const std::string& m : c.messages) text += m + "\n";
      // Messages may be fewer than the failed exchanges; the rest is summed into a closing line.
      const int unlisted = c.failed + c.errors - static_cast<int>(c.messages.size());
      if (unlisted > 0) text += "… and " + std::to_string(unlisted) + " more\n";
      problem.text() = xmlText(text).c_str();
    }
    // These attributes go on after the children, once the counts over the steps are known; each
    // till counts every step as a test.
    ts.append_attribute("tests") = static_cast<int>(suite.steps.size());
    ts.append_attribute("failures") = failures;
    ts.append_attribute("errors") = errors;
    ts.append_attribute("time") = fixed(seconds(time), 3).c_str();
    ts.append_attribute("timestamp") = timestamp;
    allTests += static_cast<int>(suite.steps.size());
    allFailures += failures;
    allErrors += errors;
  }
  all.append_attribute("tests") = allTests;
  all.append_attribute("failures") = allFailures;
  all.append_attribute("errors") = allErrors;
  all.append_attribute("time") = fixed(seconds(report.elapsed), 3).c_str();
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

std::string CsvHeader() {
  // Fixed columns first, then one column per field for the request and again for the response, in
  // kFieldDefs order, each named side.Property.
  std::string header = "till,step,name,iteration,operation,status,result,latency_ms,passed,error,differences";
  for (const char* side : {"request", "response"})
    for (const FieldDef& f : kFieldDefs) header.append(",").append(side).append(".").append(PropertyName(f));
  return header + "\r\n";
}

std::string CsvRow(const Suite& suite, const Exchanged& e) {
  const Step& step = suite.steps[static_cast<std::size_t>(e.step)];
  std::string differences;
  for (const std::string& d : e.differences) differences += (differences.empty() ? "" : "; ") + d;
  std::string row = std::to_string(e.till) + "," + std::to_string(e.step + 1) + "," + csvCell(step.name) + "," +
                    std::to_string(e.iteration) + "," + std::to_string(OperationCode(step.row)) + "," +
                    (e.ran ? std::to_string(e.status) : "") + "," + csvCell(e.result) + "," +
                    (e.ran ? fixed(std::chrono::duration<double, std::milli>(e.latency).count(), 3) : "") + "," +
                    (e.passed() ? "yes" : "no") + "," + csvCell(e.error) + "," + csvCell(differences);
  // Values are looked up by field ID in the same kFieldDefs order as the header, so each lands in
  // its own column.
  for (const auto* values : {&e.request, &e.response})
    for (const FieldDef& f : kFieldDefs) row.append(",").append(csvCell(lookUp(*values, f.id)));
  return row + "\r\n";
}

}  // namespace cashdrill
