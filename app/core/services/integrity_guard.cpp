#include "app/core/services/integrity_guard.h"

#include "app/core/services/security_channel.h"

namespace orv::IntegrityGuard {

Warning warningFor(Problem problem) {
  switch (problem) {
    case Problem::Bluetooth:
      return {problem,
              QStringLiteral("Aplikasi mendeteksi Bluetooth aktif. Harap matikan Bluetooth untuk "
                             "menghindari kecurangan saat ujian sedang berlangsung!"),
              QStringLiteral("BLUETOOTH AKTIF!!")};
    case Problem::Headset:
      return {problem,
              QStringLiteral("Aplikasi mendeteksi Headset aktif. Harap matikan/putuskan Headset "
                             "untuk menghindari kecurangan saat ujian sedang berlangsung!"),
              QStringLiteral("HEADSET AKTIF!!")};
    case Problem::MultipleDisplays:
      return {problem,
              QStringLiteral("Terdeteksi lebih dari satu monitor/proyektor terhubung. Lepaskan "
                             "monitor tambahan sebelum memulai ujian."),
              QStringLiteral("MONITOR GANDA AKTIF!!")};
  }
  return {problem, QString(), QString()};
}

Queries Queries::of(SecurityChannel& channel) {
  return {
      [&channel] { return channel.isBluetoothEnabled(); },
      [&channel] { return channel.isHeadsetConnected(); },
      [&channel] { return channel.isMultipleDisplaysConnected(); },
      [&channel] { return channel.isDndAccessGranted(); },
  };
}

QCoro::Task<bool> verifyExamEnvironment(Queries queries, Screen screen) {
  const std::pair<Problem, std::function<QCoro::Task<bool>()>*> checks[] = {
      {Problem::Bluetooth, &queries.isBluetoothEnabled},
      {Problem::Headset, &queries.isHeadsetConnected},
      {Problem::MultipleDisplays, &queries.isMultipleDisplaysConnected},
  };
  for (const auto& [problem, query] : checks) {
    const bool found = co_await (*query)();
    if (found && screen.screenExists()) {
      co_await screen.showWarningDialog(warningFor(problem));
      co_return false;
    }
  }
  const bool dndGranted = co_await queries.isDndAccessGranted();
  // The permission is only offered: whatever the student chooses, the start goes on.
  if (!dndGranted && screen.screenExists()) co_await screen.showDndPermissionDialog();
  co_return true;
}

}  // namespace orv::IntegrityGuard
