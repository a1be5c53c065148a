// Which environment variables the host removes before the toolkit and the web engine load.
// Qt, Qt WebEngine, QML and GStreamer (the multimedia back end on Linux) read settings from
// the environment: a platform plugin (Qt's VNC server), plugin and import folders (code
// loaded into an elevated process), GStreamer's plugin scanner (a program it runs), Chromium
// switches (a proxy, --remote-debugging-port) and the DevTools server. A student can set any
// of them before starting the browser, so product builds drop them all and set the few the
// host needs itself afterwards. Test builds keep them: the suites map hosts and pick
// platforms through them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace orv::host {

// QT_*, QTWEBENGINE* (QTWEBENGINE_CHROMIUM_FLAGS, QTWEBENGINE_REMOTE_DEBUGGING, and the
// helper-process path QTWEBENGINEPROCESS_PATH), QML* and GST_* (GST_PLUGIN_PATH,
// GST_PLUGIN_SCANNER, GST_DEBUG_FILE). Letter case is ignored: Windows
// reads its variables so.
bool IsToolkitVariable(std::string_view name);
bool IsToolkitVariable(std::wstring_view name);

// The names in an environment block's "NAME=value" entries that IsToolkitVariable picks, in
// block order. An entry without '=' is a bare name; Windows' "=C:=C:\..." drive entries
// (a name starting with '=') are never picked.
std::vector<std::string> ToolkitVariablesIn(const std::vector<std::string_view>& entries);
std::vector<std::wstring> ToolkitVariablesIn(const std::vector<std::wstring_view>& entries);

// Whether this build removes them (product builds) or honours them (test builds).
bool ClearsToolkitVariables();

}  // namespace orv::host
