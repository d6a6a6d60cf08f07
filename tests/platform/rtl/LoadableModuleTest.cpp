// The loader every run-time module goes through (HTTP transport, ZIP, XSLT,
// sound player): a module is taken only when its interface version is this
// build's, whichever way the versions differ.

#include <platform/rtl/LoadableModule.h>

#include <tests/support/OtherBuildModule.h>

#include <gtest/gtest.h>

#include <QString>

#include <dlfcn.h>

namespace {

using otherbuild::TBuild;
using otherbuild::TTestInterface;

// A module of a newer build may have changed what an older program calls,
// and one of an older build lacks what a newer program calls: both are
// refused as "not this build", the way the programs then treat a missing
// module. Asked for the version it does carry, the same file opens, so the
// refusal is for the version alone.
TEST(LoadableModuleTest, AModuleOfAnotherInterfaceVersionIsNotThisBuild) {
  const struct {
    const char* name;
    TBuild build;
    int carries;
  } cases[] = {
      {"newer", TBuild::Newer, otherbuild::kTestInterfaceVersion + 1},
      {"older", TBuild::Older, otherbuild::kTestInterfaceVersion - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = otherbuild::ModulePath(c.build);
    const auto refused = rtl::OpenModule<TTestInterface>(path, RTLD_NOW | RTLD_LOCAL, otherbuild::kTestEntryPoint,
                                                         otherbuild::kTestInterfaceVersion);
    EXPECT_EQ(refused.Fault, rtl::TModuleFault::NotThisBuild) << path.toStdString();
    EXPECT_EQ(refused.Interface, nullptr);
    EXPECT_EQ(rtl::ModuleFaultText(refused.Fault, path, QStringLiteral("test module"), refused.Reason),
              path + QStringLiteral(" is not the test module of this build"));

    const auto taken =
        rtl::OpenModule<TTestInterface>(path, RTLD_NOW | RTLD_LOCAL, otherbuild::kTestEntryPoint, c.carries);
    EXPECT_EQ(taken.Fault, rtl::TModuleFault::None);
    ASSERT_NE(taken.Interface, nullptr);
    EXPECT_EQ(taken.Interface->Version, c.carries);
  }
}

}  // namespace
