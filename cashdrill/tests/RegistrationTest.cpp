#include "core/Registration.h"

#include <gtest/gtest.h>

#include "TempDir.h"
#include "host/com.h"
#include "kestlink/Kestlink_TLB.h"

namespace {

namespace fs = std::filesystem;
using host::testing::ScopedPrefix;
using host::testing::TempDir;

fs::path registered() { return host::com::registeredLibrary(Kestlink_TLB::CLSID_TransChannel); }

TEST(FirstUseRegistration, RegistersOnlyWhatIsMissingOrGone) {
  ScopedPrefix prefix;
  TempDir dir;
  const fs::path installed = dir / "libkestlink.so";
  fs::copy_file(KESTLINK_LIBRARY, installed);

  // Nothing installed: nothing to do, and no error.
  EXPECT_EQ(cashdrill::registerComponentIfMissing(dir / "absent.so"), "");
  EXPECT_TRUE(registered().empty());

  // A fresh prefix gets the installed library for both classes.
  EXPECT_EQ(cashdrill::registerComponentIfMissing(installed), "");
  EXPECT_EQ(registered(), installed);
  EXPECT_EQ(host::com::registeredLibrary(Kestlink_TLB::CLSID_TransData), installed);

  // A working registration of another build stays.
  EXPECT_EQ(cashdrill::registerComponentIfMissing(KESTLINK_LIBRARY), "");
  EXPECT_EQ(registered(), installed);

  // A registration whose library is gone is replaced.
  host::com::registerServer(Kestlink_TLB::CLSID_TransChannel, "Kestlink.TransChannel", (dir / "gone.so").string());
  EXPECT_EQ(cashdrill::registerComponentIfMissing(installed), "");
  EXPECT_EQ(registered(), installed);

  // A file that is no component is reported, not hidden.
  host::com::unregisterServer(Kestlink_TLB::CLSID_TransChannel);
  const fs::path broken = dir / "broken.so";
  host::testing::writeBytes(broken, "not a library");
  EXPECT_NE(cashdrill::registerComponentIfMissing(broken), "");
}

}  // namespace
