// Opening the transaction log window on a 1 GiB log: from showing the window to the
// newest lines painted in view. Measured in the same run against two references:
// - baseline: reading the same 2 MiB tail, undoing the transform and converting the
//   text (what any viewer must do); goal: window / baseline at most 3;
// - a plain QPlainTextEdit given the same text, scrolled to its end and painted.
// Counters: vs_baseline, vs_plain_edit (ratios of median times), and in LogWindowMemory
// the growth of the process's peak resident memory while one window loads.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Unit2/Unit2.h"
#include "host/codec.h"
#include "host/files.h"
#include "host/paths.h"
#include "logview/LogFile.h"
#include "logview/LogPassword.h"
#include "stats.h"
#include "vcl/Forms.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A program folder whose Logs/trx.log is 1 GiB: sparse up to its last 3 MiB of lines,
// stored plain or transformed, and a prefix with the matching password.
struct Fixture {
  explicit Fixture(bool password) {
    std::string pattern = (fs::temp_directory_path() / "logview-bench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
    fs::create_directories(dir / "prog" / "Logs");
    ::setenv("KERROW_PREFIX", (dir / "prefix").c_str(), 1);
    host::setProgramFolder(dir / "prog");
    if (password) velcor::logpassword::store(velcor::logpassword::hidePassword("bench"));
    offered = password ? "bench" : "";
    std::string lines;
    for (int i = 0; lines.size() < 3 * 1024 * 1024; ++i)
      lines += host::cp1251::fromUtf8("2026-12-12 15:30:00 Операция " + std::to_string(i) +
                                      ": сумма 100.00 RUB, карта ****1234, одобрено, код 00\r\n");
    if (password) velcor::logfile::transform(lines.data(), lines.size());
    const fs::path log = dir / "prog" / "Logs" / "trx.log";
    { std::ofstream(log, std::ios::binary) << ""; }
    if (::truncate(log.c_str(), (1LL << 30) - static_cast<long long>(lines.size())) != 0) std::abort();
    std::ofstream(log, std::ios::binary | std::ios::app).write(lines.data(), static_cast<std::streamsize>(lines.size()));
  }
  ~Fixture() {
    host::setProgramFolder({});
    ::unsetenv("KERROW_PREFIX");
    fs::remove_all(dir);
  }
  fs::path dir;
  std::string offered;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The log window from Show to the tail painted in view.
double openWindow(const std::string& offered) {
  velcor::TLogForm form(nullptr);
  form.DoCreate();
  form.Password = offered;
  const auto start = Clock::now();
  form.Show();
  // As the program's event loop does: sleep until the loader posts, then handle it.
  while (!form.LoaderFinished) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  form.LogMemo->Handle()->repaint();
  const double elapsed = seconds(Clock::now() - start);
  if (form.LogMemo->CaretLine() < form.LogMemo->TopLine()) std::abort();  // the tail must be in view
  form.Hide();
  return elapsed;
}

double baseline(bool password) {
  const auto start = Clock::now();
  auto text = velcor::logfile::loadText(velcor::logfile::logPath(), password);
  benchmark::DoNotOptimize(text);
  return seconds(Clock::now() - start);
}

double plainEdit(bool password) {
  QPlainTextEdit edit;
  edit.setReadOnly(true);
  edit.setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont font(QStringLiteral("Courier New"));
  font.setPixelSize(12);
  edit.setFont(font);
  edit.resize(630, 381);
  const auto start = Clock::now();
  edit.show();
  auto text = velcor::logfile::loadText(velcor::logfile::logPath(), password);
  edit.setPlainText(QString::fromStdString(*text));
  edit.moveCursor(QTextCursor::End);
  edit.ensureCursorVisible();
  edit.repaint();
  return seconds(Clock::now() - start);
}

void LogWindow(benchmark::State& state) {
  const bool password = state.range(0) != 0;
  Fixture fixture(password);
  std::vector<double> windows, bases, edits;
  for (auto _ : state) {
    windows.push_back(openWindow(fixture.offered));
    state.SetIterationTime(windows.back());
    bases.push_back(baseline(password));
    edits.push_back(plainEdit(password));
  }
  // Medians, so that a moment of load on a shared machine does not decide a ratio.
  state.counters["vs_baseline"] = bench::median(windows) / bench::median(bases);
  state.counters["vs_plain_edit"] = bench::median(windows) / bench::median(edits);
  state.SetLabel(password ? "password" : "no password");
}

long peakResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// Runs first, before any plain edit has raised the peak.
void LogWindowMemory(benchmark::State& state) {
  Fixture fixture(true);
  const long before = peakResidentKiB();  // Qt's first-use allocations count too
  for (auto _ : state) state.SetIterationTime(openWindow(fixture.offered));
  state.counters["peak_growth_MiB"] = static_cast<double>(peakResidentKiB() - before) / 1024.0;
  state.counters["peak_MiB"] = static_cast<double>(peakResidentKiB()) / 1024.0;
}

BENCHMARK(LogWindowMemory)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(LogWindow)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vcl::TApplication application;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
