// What the two stand-in modules (Windows and Linux) share of the scripts they play against a
// host: the lines of a script, and the step that calls a host method.
#pragma once

#include <functional>
#include <istream>
#include <string>
#include <vector>

#include "orv/method_channel.h"

namespace orv::test {

// The non-empty lines of a script's text, a trailing CR dropped.
std::vector<std::string> ScriptLines(const std::string& text);

// The rest of a "call <method> [json]" line: invokes the method over `channel` and, when the
// answer comes, hands `log` the line "reply <method> <success|error|notimpl> <json>".
void RunCallStep(MethodChannel& channel, std::istream& rest,
                 std::function<void(const std::string&)> log);

}  // namespace orv::test
