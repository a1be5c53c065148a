#include "app/core/platform/environment_probe.h"

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace orv {

#ifndef _WIN32
namespace {

QString readTrimmed(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.read(4096)).trimmed();
}

// KEY=value lines of a logind session record.
QString recordValue(const QString& record, QStringView key) {
  for (QStringView line : QStringView(record).split(u'\n')) {
    if (line.size() > key.size() && line.startsWith(key) && line[key.size()] == u'=')
      return line.mid(key.size() + 1).toString();
  }
  return {};
}

}  // namespace

std::vector<std::string> readProcessNames(const std::string& procDir) {
  std::vector<std::string> names;
  DIR* dir = opendir(procDir.c_str());
  if (!dir) return names;
  const int dirFd = dirfd(dir);
  names.reserve(512);
  std::string path;
  char buffer[64];
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] < '0' || name[0] > '9') continue;  // only the numbered process folders
    path.assign(name).append("/comm");
    const int fd = openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended meanwhile
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    if (n <= 0) continue;
    std::size_t length = std::size_t(n);
    if (buffer[length - 1] == '\n') --length;
    names.emplace_back(buffer, length);
  }
  closedir(dir);
  return names;
}

LinuxEnvironmentProbe::LinuxEnvironmentProbe() : LinuxEnvironmentProbe(Sources{}) {}

LinuxEnvironmentProbe::LinuxEnvironmentProbe(Sources sources) : sources_(std::move(sources)) {
  if (!sources_.environment)
    sources_.environment = [](const char* name) { return qEnvironmentVariable(name); };
  if (!sources_.cpu) sources_.cpu = cpuHypervisorFacts;
}

QCoro::Task<std::vector<std::string>> LinuxEnvironmentProbe::processNames() {
  co_return readProcessNames(sources_.procDir);
}

QCoro::Task<VirtualMachineFacts> LinuxEnvironmentProbe::virtualMachine() {
  VirtualMachineFacts facts = sources_.cpu();
  for (const char* file :
       {"sys_vendor", "product_name", "product_version", "board_vendor", "bios_vendor"}) {
    const QString value = readTrimmed(sources_.dmiDir + u'/' + QLatin1String(file));
    if (!value.isEmpty()) facts.firmwareStrings << value;
  }
  co_return facts;
}

QCoro::Task<RemoteSessionFacts> LinuxEnvironmentProbe::remoteSession() {
  RemoteSessionFacts facts;
  facts.display = sources_.environment("DISPLAY");
  facts.sshConnection = sources_.environment("SSH_CONNECTION");
  facts.sshClient = sources_.environment("SSH_CLIENT");
  // logind keeps one record a session; ours is named by XDG_SESSION_ID, or else by the
  // kernel's audit session of this process.
  QString session = sources_.environment("XDG_SESSION_ID");
  if (session.isEmpty()) {
    session =
        readTrimmed(QString::fromStdString(sources_.procDir) + QStringLiteral("/self/sessionid"));
    if (session == QLatin1String("4294967295")) session.clear();  // no audit session
  }
  if (!session.isEmpty() && !session.contains(u'/')) {
    const QString record = readTrimmed(sources_.logindSessionsDir + u'/' + session);
    facts.logindRemote = recordValue(record, u"REMOTE") == QLatin1String("1");
    facts.logindRemoteHost = recordValue(record, u"REMOTE_HOST");
  }
  co_return facts;
}

QCoro::Task<int> LinuxEnvironmentProbe::displayCount() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    co_return int(QGuiApplication::screens().size());
  int connected = 0;
  const QDir drm(sources_.drmDir);
  for (const QString& output : drm.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (readTrimmed(drm.filePath(output) + QStringLiteral("/status")) == QLatin1String("connected"))
      ++connected;
  }
  co_return connected;
}

#endif  // _WIN32

VirtualMachineFacts cpuHypervisorFacts() {
  VirtualMachineFacts facts;
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) facts.hypervisorBit = (ecx >> 31) & 1u;
  if (facts.hypervisorBit) {
    // The hypervisor's leaves are outside the range __get_cpuid checks.
    __cpuid(0x40000000, eax, ebx, ecx, edx);
    char vendor[13] = {};
    for (int i = 0; i < 4; ++i) {
      vendor[i] = char(ebx >> (8 * i));
      vendor[4 + i] = char(ecx >> (8 * i));
      vendor[8 + i] = char(edx >> (8 * i));
    }
    facts.hypervisorVendor = QString::fromLatin1(vendor).trimmed();
  }
#endif
  return facts;
}

}  // namespace orv
