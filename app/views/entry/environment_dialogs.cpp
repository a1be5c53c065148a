#include "app/views/entry/environment_dialogs.h"

#include "app/views/entry/info_dialogs.h"
#include "app/views/entry/status_panel.h"
#include "app/views/ui/buttons.h"
#include "app/views/ui/overlay_stack.h"
#include "app/views/ui/theme.h"

namespace orv::entry {

using namespace ui;

DialogFrame* makeProhibitedProgramsDialog(const QStringList& programs) {
  auto* d = new DialogFrame();
  d->setObjectName(QStringLiteral("prohibitedProgramsDialog"));
  d->setTitle(QStringLiteral("PROGRAM TERLARANG AKTIF!!"), Icon::Block,
              ui::color(ui::colors::kStatusBad), ui::color(ui::colors::kSystemError));
  d->addMessage(QStringLiteral("Tutup program berikut sebelum memulai ujian: ") +
                programs.join(QStringLiteral(", ")) + u'.');
  d->addMessage(QStringLiteral(
      "Program pengendali jarak jauh, berbagi atau perekam layar dan asisten AI tidak boleh "
      "berjalan selama ujian. Setelah menutupnya, tekan \"Periksa lagi\"."));
  d->addButton(new TextButton(QStringLiteral("Batal")), QVariant());
  d->addButton(new FilledButton(QStringLiteral("Periksa lagi"), Icon::Refresh,
                                ui::color(ui::colors::kStatusBad)),
               QVariant(QString::fromLatin1(kResultCheckAgain)));
  return d;
}

QCoro::Task<bool> showProhibitedProgramsDialog(QPointer<QWidget> screen, QStringList programs) {
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return false;
  const QVariant r = co_await stack->showDialog(makeProhibitedProgramsDialog(programs), false);
  co_return r.toString() == QLatin1String(kResultCheckAgain);
}

QString virtualMachineMark(const EnvironmentFinding& finding, bool refused) {
  if (!finding.detected) return kMarkOk;
  return refused ? kMarkFailed : kMarkWarning;
}

DialogFrame* makeVirtualMachineDialog(const EnvironmentFinding& finding, bool refused) {
  QString status;
  QColor statusColor = ui::color(ui::colors::kStatusOk);
  if (!finding.detected) {
    status = QStringLiteral("Status: Komputer Fisik ✅");
  } else {
    status = QStringLiteral("Status: Mesin Virtual Terdeteksi (") + finding.kind +
             (refused ? QStringLiteral(") ❌") : QStringLiteral(") ⚠️"));
    statusColor = refused ? ui::color(ui::colors::kStatusBad) : ui::color(ui::colors::kWarning);
  }
  QString text = QStringLiteral(
      "Aplikasi memeriksa tanda mesin virtual pada prosesor (bit hypervisor) dan firmware "
      "(vendor SMBIOS/DMI). Ujian di mesin virtual dapat diawasi atau disalin dari komputer "
      "lain di luar mesin tersebut.");
  if (finding.detected) {
    text += refused ? QStringLiteral(" Ujian tidak dapat dibuka di komputer ini.")
                    : QStringLiteral(" Ujian tetap dapat dibuka dan tercatat di log aktivitas.");
    text += QStringLiteral("\n\nBukti: ") + finding.evidence;
  }
  auto* d = makeInfoDialog(QStringLiteral("7. Deteksi Mesin Virtual"), glyph::DeveloperBoard,
                           ui::color(ui::colors::kStatusNeutral), status, statusColor, text);
  d->setObjectName(QStringLiteral("virtualMachineDialog"));
  return d;
}

QCoro::Task<> refreshVirtualMachineRow(QPointer<StatusPanel> panel, EnvironmentMonitor& monitor) {
  const EnvironmentFinding finding = co_await monitor.virtualMachine();
  if (panel)
    panel->setVirtualMachineMark(virtualMachineMark(finding, monitor.refusesVirtualMachines()));
}

QCoro::Task<> showVirtualMachineDialog(QPointer<QWidget> screen, EnvironmentMonitor& monitor) {
  const EnvironmentFinding finding = co_await monitor.virtualMachine();
  OverlayStack* stack = screen ? OverlayStack::of(screen) : nullptr;
  if (!stack) co_return;
  co_await stack->showDialog(makeVirtualMachineDialog(finding, monitor.refusesVirtualMachines()),
                             true);
}

}  // namespace orv::entry
