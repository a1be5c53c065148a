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
    case Problem::RemoteSession:
      return {problem,
              QStringLiteral("Aplikasi mendeteksi komputer ini sedang diakses melalui sesi jarak "
                             "jauh (Remote Desktop, SSH atau layar jaringan). Ujian hanya dapat "
                             "dibuka langsung dari depan komputer ini."),
              QStringLiteral("SESI JARAK JAUH TERDETEKSI!!")};
    case Problem::VirtualMachine:
      return {problem,
              QStringLiteral("Aplikasi mendeteksi komputer ini berjalan di dalam mesin virtual. "
                             "Ujian hanya dapat dibuka di komputer fisik."),
              QStringLiteral("MESIN VIRTUAL TERDETEKSI!!")};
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

EnvironmentQueries EnvironmentQueries::of(EnvironmentMonitor& monitor) {
  return {
      [&monitor] { return monitor.remoteSession(); },
      [&monitor] { return monitor.virtualMachine(); },
      [&monitor] { return monitor.prohibitedPrograms(); },
      monitor.refusesVirtualMachines(),
      [&monitor](const EnvironmentFinding& f) { monitor.noteVirtualMachine(f); },
  };
}

namespace {

// The environment monitor's part of the checks: true when the start may go on.
QCoro::Task<bool> passesEnvironment(EnvironmentQueries& environment, Screen& screen) {
  if (environment.remoteSession) {
    const EnvironmentFinding remote = co_await environment.remoteSession();
    if (remote.detected && screen.screenExists()) {
      co_await screen.showWarningDialog(warningFor(Problem::RemoteSession));
      co_return false;
    }
  }
  if (environment.virtualMachine) {
    const EnvironmentFinding vm = co_await environment.virtualMachine();
    if (vm.detected && environment.refuseVirtualMachines && screen.screenExists()) {
      co_await screen.showWarningDialog(warningFor(Problem::VirtualMachine));
      co_return false;
    }
    if (vm.detected && !environment.refuseVirtualMachines && environment.noteVirtualMachine)
      environment.noteVirtualMachine(vm);
  }
  if (environment.prohibitedPrograms) {
    QStringList running = co_await environment.prohibitedPrograms();
    // "Periksa lagi" looks again; the start goes on once the list is empty.
    while (!running.isEmpty() && screen.screenExists()) {
      if (!screen.showProhibitedProgramsDialog) co_return false;
      const bool again = co_await screen.showProhibitedProgramsDialog(running);
      if (!again) co_return false;
      running = co_await environment.prohibitedPrograms();
    }
  }
  co_return true;
}

}  // namespace

QCoro::Task<bool> verifyExamEnvironment(Queries queries, Screen screen,
                                        EnvironmentQueries environment) {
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
  const bool environmentOk = co_await passesEnvironment(environment, screen);
  if (!environmentOk) co_return false;
  const bool dndGranted = co_await queries.isDndAccessGranted();
  // The permission is only offered: whatever the student chooses, the start goes on.
  if (!dndGranted && screen.screenExists()) co_await screen.showDndPermissionDialog();
  co_return true;
}

}  // namespace orv::IntegrityGuard
