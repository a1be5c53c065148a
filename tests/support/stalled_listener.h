// A listening socket on loopback whose accept queue is already full: the kernel drops further
// SYNs, so a connect never completes. That is a connect time-out without any real remote host.
#pragma once

#include <vector>

namespace orv::test {

class StalledListener {
 public:
  StalledListener();
  ~StalledListener();
  StalledListener(const StalledListener&) = delete;
  StalledListener& operator=(const StalledListener&) = delete;

  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

}  // namespace orv::test
