#include "tools/dev-exam-server/dev_server.h"

namespace orv::dev {

std::optional<FailurePlan::Step> FailurePlan::parse(const std::string& text) {
  Step step;
  const auto colon = text.find(':');
  step.kind = text.substr(0, colon);
  if (colon != std::string::npos) {
    try {
      step.count = std::stoi(text.substr(colon + 1));
    } catch (...) {
      return std::nullopt;
    }
  }
  const bool status = !step.kind.empty() &&
                      step.kind.find_first_not_of("0123456789") == std::string::npos &&
                      step.kind.size() == 3;
  if (!status && step.kind != "slow" && step.kind != "garbage" && step.kind != "drop")
    return std::nullopt;
  if (step.count < 1) return std::nullopt;
  return step;
}

void FailurePlan::add(Step step) {
  std::lock_guard lock(mutex_);
  steps_.push_back(std::move(step));
}

void FailurePlan::clear() {
  std::lock_guard lock(mutex_);
  steps_.clear();
}

std::optional<std::string> FailurePlan::next() {
  std::lock_guard lock(mutex_);
  if (steps_.empty()) return std::nullopt;
  std::string kind = steps_.front().kind;
  if (--steps_.front().count == 0) steps_.pop_front();
  return kind;
}

nlohmann::json FailurePlan::describe() const {
  std::lock_guard lock(mutex_);
  nlohmann::json out = nlohmann::json::array();
  for (const auto& s : steps_) out.push_back({{"kind", s.kind}, {"count", s.count}});
  return out;
}

}  // namespace orv::dev
