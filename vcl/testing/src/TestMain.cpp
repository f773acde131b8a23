// main() of GUI test binaries: one QApplication and one TApplication for all tests,
// and a strict modal observer, so an unanswered message box fails its test instead
// of hanging it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QThreadPool>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "vcl/testing/Harness.h"

namespace {

bool pooledThreadAlive() {
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name == "Thread (pooled)") return true;
  }
  return false;
}

// Qt paints large areas on its global thread pool. A pooled thread that has been let go
// still ends on its own, and until it has, its thread data is held only by a thread-local
// that the leak checker at exit does not see: it would report a leak. Let the threads go
// while the application is alive and wait until they have really ended.
void endPooledThreads() {
  QThreadPool::globalInstance()->waitForDone();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (pooledThreadAlive() && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (ctest's discovery) must work without any display.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  vcl::TApplication application;
  vcl::testing::ModalAnswers strict;
  const int result = RUN_ALL_TESTS();
  endPooledThreads();
  return result;
}
