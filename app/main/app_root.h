// The composition root of the module: one instance of every process-wide service, built in
// start-up order and handed by reference to the screens. It is a plain class on purpose:
// a new service becomes one member below, in its place in that order, constructed from the
// members above it. Tests build their own root with their own settings and folders.
#pragma once

#include <memory>

#include "app/core/app_config.h"
#include "app/core/platform/clock.h"
#include "app/core/platform/paths.h"
#include "orv/binary_messenger.h"

namespace orv {

class AppRoot {
 public:
  // `clock` defaults to the system clock.
  AppRoot(AppConfig config, AppPaths paths, BinaryMessenger& hostMessenger,
          std::unique_ptr<Clock> clock = nullptr);
  // The production root: build settings, this platform's folders, the system clock.
  static std::unique_ptr<AppRoot> forThisPlatform(BinaryMessenger& hostMessenger);

  AppRoot(const AppRoot&) = delete;
  AppRoot& operator=(const AppRoot&) = delete;

  const AppConfig& config() const { return config_; }
  const AppPaths& paths() const { return paths_; }
  Clock& clock() { return *clock_; }
  // The module's end of the messenger; the security channel lives on it.
  BinaryMessenger& hostMessenger() { return hostMessenger_; }

 private:
  // Settings and platform seams, needed by everything below.
  AppConfig config_;
  AppPaths paths_;
  std::unique_ptr<Clock> clock_;
  BinaryMessenger& hostMessenger_;

  // Services, in start-up order (members are built top to bottom and destroyed bottom up).
};

}  // namespace orv
