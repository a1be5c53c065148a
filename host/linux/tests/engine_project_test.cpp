#include "host/linux/engine_project.h"

#include <gtest/gtest.h>

#include <string>

namespace orv::host {
namespace {

TEST(EngineProject, DataFolderBesideTheExecutableAndEveryArgumentAfterTheProgramInOrder) {
  const char* argv[] = {"/opt/talvexor/orv_exam_browser", "--on-default-desktop", "--token", "AB12",
                        ""};
  for (const std::string dir : {"/opt/talvexor", "/opt/talvexor/"}) {
    const EngineProject p = BuildEngineProject(dir, 5, argv);
    EXPECT_EQ(p.assetsPath, "/opt/talvexor/data/assets");
    EXPECT_EQ(p.icuDataPath, "/opt/talvexor/data/icudtl.dat");
    EXPECT_EQ(p.modulePath, "/opt/talvexor/data/app.so");
    EXPECT_EQ(p.arguments,
              (std::vector<std::string>{"--on-default-desktop", "--token", "AB12", ""}));
  }
}

TEST(EngineProject, AbiViewPointsAtTheProjectStrings) {
  const char* argv[] = {"prog", "a", "b"};
  const EngineProject p = BuildEngineProject("/x", 3, argv);
  const OrvProject abi = p.abi();
  EXPECT_EQ(abi.struct_size, sizeof(OrvProject));
  EXPECT_STREQ(abi.module_path, "/x/data/app.so");
  ASSERT_EQ(abi.argument_count, 2u);
  EXPECT_STREQ(abi.arguments[0], "a");
  EXPECT_STREQ(abi.arguments[1], "b");

  const EngineProject bare = BuildEngineProject("/x", 1, argv);
  EXPECT_EQ(bare.abi().argument_count, 0u);
}

}  // namespace
}  // namespace orv::host
