// What the operating system tells of the PC around the browser: the running processes,
// the traces a virtual machine leaves (the CPU's hypervisor bit and vendor, the firmware's
// vendor strings) and the signs of a remote session. Facts only; the environment monitor
// decides what they mean.
#pragma once

#include <qcorotask.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace orv {

enum class ProbePlatform { Windows, Linux };

struct VirtualMachineFacts {
  bool hypervisorBit = false;   // CPUID leaf 1, ECX bit 31
  QString hypervisorVendor;     // CPUID leaf 0x40000000, e.g. "KVMKVMKVM"; empty: none
  QStringList firmwareStrings;  // DMI (Linux) or SMBIOS (Windows) vendor and product strings
};

struct RemoteSessionFacts {
  // Linux
  QString display;        // DISPLAY
  QString sshConnection;  // SSH_CONNECTION
  QString sshClient;      // SSH_CLIENT
  bool logindRemote = false;
  QString logindRemoteHost;
  // Windows
  bool remoteSessionMetric = false;  // GetSystemMetrics(SM_REMOTESESSION)
  int sessionProtocol = 0;           // WTSClientProtocolType: 0 console, 1 ICA, 2 RDP
};

class EnvironmentProbe {
 public:
  virtual ~EnvironmentProbe() = default;
  virtual ProbePlatform platform() const = 0;
  // Image names of the running processes (Windows "AnyDesk.exe", Linux the kernel's name).
  virtual QCoro::Task<std::vector<std::string>> processNames() = 0;
  virtual QCoro::Task<VirtualMachineFacts> virtualMachine() = 0;
  virtual QCoro::Task<RemoteSessionFacts> remoteSession() = 0;
  virtual QCoro::Task<int> displayCount() = 0;
};

// The kernel's name of every process under `procDir` (each <pid>/comm, without its line
// feed). Processes that end while being read are left out.
std::vector<std::string> readProcessNames(const std::string& procDir);

// The CPU's own answer (x86); elsewhere no bit and no vendor.
VirtualMachineFacts cpuHypervisorFacts();

// Linux: /proc, /sys/class/dmi/id, the CPU, the environment and logind's session records.
class LinuxEnvironmentProbe : public EnvironmentProbe {
 public:
  struct Sources {
    std::string procDir = "/proc";
    QString dmiDir = QStringLiteral("/sys/class/dmi/id");
    QString logindSessionsDir = QStringLiteral("/run/systemd/sessions");
    QString drmDir = QStringLiteral("/sys/class/drm");
    // Reads an environment variable; tests give their own.
    std::function<QString(const char* name)> environment;
    // The CPU's facts; tests give their own.
    std::function<VirtualMachineFacts()> cpu;
  };

  LinuxEnvironmentProbe();
  explicit LinuxEnvironmentProbe(Sources sources);

  ProbePlatform platform() const override { return ProbePlatform::Linux; }
  QCoro::Task<std::vector<std::string>> processNames() override;
  QCoro::Task<VirtualMachineFacts> virtualMachine() override;
  QCoro::Task<RemoteSessionFacts> remoteSession() override;
  // The screens of the running GUI application; without one, the connected DRM outputs.
  QCoro::Task<int> displayCount() override;

 private:
  Sources sources_;
};

}  // namespace orv
