#pragma once
// What the tests share: a prefix with the library registered by the registration
// command, an initialised apartment, a simulator on a free loopback port, and calls
// through a slot number of an interface table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Kestlink_TLB/Kestlink_TLB.h"
#include "TempDir.h"
#include "zenthor/server.h"

namespace kestlink::testing {

using namespace host::com;
using namespace Kestlink_TLB;

// Calls slot `slot` of the table of `object` the way an early-bound caller does.
template <class... Args>
HRESULT callSlot(void* object, int slot, Args... args) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<HRESULT (*)(void*, Args...)>(table[slot])(object, args...);
}

// Runs the registration command on the built library; its exit code.
inline int comreg(const std::string& arguments) {
  return std::system((std::string(COMREG) + " " + arguments + " >/dev/null 2>&1").c_str());
}

class KestlinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(comreg(KESTLINK_LIBRARY), 0);
    ASSERT_TRUE(Succeeded(initialize()));
  }
  void TearDown() override { uninitialize(); }

  template <class T>
  ComPtr<T> create(const CLSID& clsid, const IID& iid) {
    ComPtr<T> object;
    check(createInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, object.outVoid()));
    return object;
  }
  ComPtr<ITransData> record() { return create<ITransData>(CLSID_TransData, IID_ITransData); }
  ComPtr<ITransChannel> channel() { return create<ITransChannel>(CLSID_TransChannel, IID_ITransChannel); }

  // Starts the simulator with these rules; the channel's port is then server->port().
  void serve(std::vector<zenthor::Rule> rules) {
    zenthor::Options options;
    options.port = 0;
    options.rules.rules = std::move(rules);
    options.log = [](const std::string&) {};
    server_ = std::make_unique<zenthor::Server>(std::move(options));
    server_->start();
  }
  std::int32_t port() const { return server_->port(); }

  host::testing::ScopedPrefix prefix_;
  std::unique_ptr<zenthor::Server> server_;
};

}  // namespace kestlink::testing
