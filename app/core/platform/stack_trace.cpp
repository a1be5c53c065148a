#include "app/core/platform/stack_trace.h"

#include <QStringList>
#include <cstdlib>
#include <memory>

#if __has_include(<execinfo.h>) && __has_include(<cxxabi.h>)
#include <cxxabi.h>
#include <execinfo.h>
#define ORV_HAVE_EXECINFO 1
#endif

namespace orv {

#ifdef ORV_HAVE_EXECINFO
namespace {

// "module(_ZN3orv4nameEv+0x1c) [0x...]" with the mangled part demangled.
QString readableFrame(const char* symbol) {
  QString line = QString::fromLocal8Bit(symbol);
  const qsizetype open = line.indexOf('(');
  const qsizetype plus = line.indexOf('+', open + 1);
  if (open < 0 || plus <= open + 1) return line;
  const QByteArray mangled = line.mid(open + 1, plus - open - 1).toLocal8Bit();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return line;
  return line.left(open + 1) + QString::fromLocal8Bit(name.get()) + line.mid(plus);
}

}  // namespace

std::optional<QString> currentStackTrace() {
  constexpr int kMaxFrames = 64;
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  if (n <= 1) return std::nullopt;
  std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, n), &std::free);
  if (!symbols) return std::nullopt;
  QStringList lines;
  for (int i = 1; i < n; ++i)
    lines << QStringLiteral("#%1 ").arg(i - 1) + readableFrame(symbols.get()[i]);
  return lines.join('\n');
}
#else
std::optional<QString> currentStackTrace() { return std::nullopt; }
#endif

}  // namespace orv
