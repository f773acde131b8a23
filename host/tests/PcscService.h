#pragma once
// A PC/SC service of the test's own: pcscd in the foreground with no reader or with
// the two virtual readers. Only a daemon started here is ever stopped; where another
// one runs, tests that need to control the service skip and say why (foreign()).
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "TempDir.h"
#include "host/pcsc.h"
#include "host/process.h"

namespace host::testing {

class PcscService {
 public:
  enum class Readers { None, Virtual };

  // Why a test cannot control the service here, or empty when it can: a daemon that some
  // other program started is never ours to stop, and while it runs the test checks nothing.
  static std::string foreign() {
    if (pid_t pid = daemonPid(); pid > 0)
      return "pcscd (pid " + std::to_string(pid) + ") runs here and was not started by this test; the PC/SC checks did not run";
    if (answers()) return "a PC/SC service that this test did not start answers here; the PC/SC checks did not run";
    return {};
  }

  static bool answers() {
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS) return false;
    SCardReleaseContext(context);
    return true;
  }

  // Starts the daemon and waits until it answers with its readers listed.
  explicit PcscService(Readers readers) {
    if (readers == Readers::Virtual) writeVirtualReaders();
    const std::string config = config_.path().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      std::freopen("/dev/null", "w", stderr);
      ::execl("/usr/sbin/pcscd", "pcscd", "--foreground", "--config", config.c_str(), nullptr);
      ::_exit(127);
    }
    waitUntil([&] { return readers == Readers::None ? answers() : readerCount() == 2; });
  }

  ~PcscService() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    waitUntil([] { return daemonPid() == 0; });
  }

  PcscService(const PcscService&) = delete;
  PcscService& operator=(const PcscService&) = delete;

 private:
  static pid_t daemonPid() {
    std::ifstream in("/run/pcscd/pcscd.pid");
    pid_t pid = 0;
    return in >> pid && pid > 0 && ::kill(pid, 0) == 0 ? pid : 0;
  }
  static void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) host::sleepMs(20);
  }
  // The system's virtual reader driver listens on a fixed port and its next one, in the range
  // the kernel hands out to every test's sockets: one connection there and the readers never
  // appear. The service of a test gets the same readers on two ports below that range that
  // are free now.
  void writeVirtualReaders() {
    std::ifstream in("/etc/reader.conf.d/vpcd");
    const std::string port = "0x" + hex(freePortPair());
    std::ofstream out(config_ / "vpcd");
    for (std::string line; std::getline(in, line);) {
      if (line.starts_with("CHANNELID")) line = "CHANNELID " + port;
      if (line.starts_with("DEVICENAME")) line = line.substr(0, line.rfind(':') + 1) + port;
      out << line << '\n';
    }
  }

  static std::string hex(int value) {
    std::ostringstream text;
    text << std::hex << std::uppercase << value;
    return text.str();
  }

  static bool portFree(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
  }

  static int freePortPair() {
    for (int port = 24000 + 2 * (::getpid() % 2000); port < 32000; port += 2)
      if (portFree(port) && portFree(port + 1)) return port;
    return 0x8C7B;  // none free: the system's own, as a last resort
  }

  static std::size_t readerCount() {
    host::PCSCConnector connector;
    connector.Init();
    return connector.ReaderList.size();
  }

  TempDir config_;  // the service's reader configuration: none, or the virtual readers
  pid_t pid_ = -1;
};

}  // namespace host::testing
