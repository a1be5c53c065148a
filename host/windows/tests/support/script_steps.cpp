#include "script_steps.h"

#include <sstream>

#include "json_value.h"

namespace orv::test {

std::vector<std::string> ScriptLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void RunCallStep(MethodChannel& channel, std::istream& rest,
                 std::function<void(const std::string&)> log) {
  std::string method;
  rest >> method;
  std::string json;
  std::getline(rest, json);
  const Value arguments = json.find_first_not_of(' ') == std::string::npos
                              ? Value()
                              : ParseJson(json).value_or(Value());
  channel.invokeMethod(method, arguments, [method, log = std::move(log)](const MethodReply& reply) {
    const char* kind = reply.isSuccess() ? "success" : reply.isError() ? "error" : "notimpl";
    log("reply " + method + " " + kind + " " + ToJson(reply.value));
  });
}

}  // namespace orv::test
