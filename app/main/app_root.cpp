#include "app/main/app_root.h"

namespace orv {

AppRoot::AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger,
                 std::unique_ptr<Clock> clock)
    : config_(std::move(config)),
      paths_(std::move(paths)),
      clock_(clock ? std::move(clock) : std::make_unique<SystemClock>()),
      hostMessenger_(hostMessenger) {}

std::unique_ptr<AppRoot> AppRoot::forThisPlatform(BinaryMessenger& hostMessenger) {
  return std::make_unique<AppRoot>(AppConfig::fromBuildSettings(), AppPaths::forThisPlatform(),
                                   hostMessenger);
}

}  // namespace orv
