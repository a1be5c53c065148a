#include "host/common/toolkit_environment.h"

#include <gtest/gtest.h>

namespace orv::host {
namespace {

struct NameCase {
  const char* name;
  bool removed;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ToolkitVariableTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(ToolkitVariableTest, NarrowAndWideAgree) {
  const std::string narrow = GetParam().name;
  const std::wstring wide(narrow.begin(), narrow.end());
  EXPECT_EQ(IsToolkitVariable(narrow), GetParam().removed);
  EXPECT_EQ(IsToolkitVariable(wide), GetParam().removed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ToolkitVariableTest,
    ::testing::Values(
        NameCase{"QTWEBENGINE_REMOTE_DEBUGGING", true},
        NameCase{"QTWEBENGINE_CHROMIUM_FLAGS", true}, NameCase{"QTWEBENGINEPROCESS_PATH", true},
        NameCase{"QTWEBENGINE_DISABLE_SANDBOX", true}, NameCase{"QT_QPA_PLATFORM", true},
        NameCase{"QT_PLUGIN_PATH", true}, NameCase{"QT_QPA_PLATFORM_PLUGIN_PATH", true},
        NameCase{"QML2_IMPORT_PATH", true}, NameCase{"QML_IMPORT_PATH", true},
        NameCase{"GST_PLUGIN_PATH", true}, NameCase{"GST_PLUGIN_SCANNER", true},
        NameCase{"GST_PLUGIN_SYSTEM_PATH_1_0", true}, NameCase{"GST_DEBUG_FILE", true},
        // Windows reads names in any case.
        NameCase{"qt_qpa_platform", true}, NameCase{"QtWebEngine_Remote_Debugging", true},
        NameCase{"qml2_import_path", true},
        // Neighbours that stay.
        NameCase{"QTDIR_NOT", false}, NameCase{"XQT_PLUGIN_PATH", false}, NameCase{"QT", false},
        NameCase{"QM", false}, NameCase{"GST", false}, NameCase{"GSTREAMER_HOME", false},
        NameCase{"", false}, NameCase{"PATH", false}, NameCase{"DISPLAY", false},
        NameCase{"ORV_TEST_MACHINE_DIR", false}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      std::string n = info.param.name;
      if (n.empty()) return std::string("Empty");
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(ToolkitVariablesInTest, PicksNamesOfABlockInOrderAndSkipsDriveEntries) {
  const std::vector<std::wstring_view> block{
      L"=C:=C:\\Users\\siswa",
      L"Path=C:\\Windows",
      L"QT_PLUGIN_PATH=C:\\Users\\siswa\\p",
      L"QTWEBENGINE_CHROMIUM_FLAGS=--remote-debugging-port=9222 --proxy-server=x",
      L"QML2_IMPORT_PATH",
      L"USERNAME=siswa",
      L"qt_qpa_platform=vnc"};
  EXPECT_EQ(ToolkitVariablesIn(block),
            (std::vector<std::wstring>{L"QT_PLUGIN_PATH", L"QTWEBENGINE_CHROMIUM_FLAGS",
                                       L"QML2_IMPORT_PATH", L"qt_qpa_platform"}));
  const std::vector<std::string_view> narrow{"HOME=/root", "QT_QPA_PLATFORM=vnc:size=1x1",
                                             "QTWEBENGINE_REMOTE_DEBUGGING=0.0.0.0:9222"};
  EXPECT_EQ(ToolkitVariablesIn(narrow),
            (std::vector<std::string>{"QT_QPA_PLATFORM", "QTWEBENGINE_REMOTE_DEBUGGING"}));
}

}  // namespace
}  // namespace orv::host
