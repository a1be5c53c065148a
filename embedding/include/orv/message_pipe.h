// Two connected messengers in one process: what one end sends, the other end's handler
// receives. The module uses it behind the C ABI (host end exported, module end for its own
// channel), and tests use it to put a fake host or module on the other side.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "orv/binary_messenger.h"

namespace orv {

class MessagePipe {
 public:
  MessagePipe();
  ~MessagePipe();
  MessagePipe(const MessagePipe&) = delete;
  MessagePipe& operator=(const MessagePipe&) = delete;

  BinaryMessenger& hostEnd();
  BinaryMessenger& moduleEnd();

 private:
  class End;
  std::shared_ptr<void> alive_;  // replies watch it to learn the pipe is gone
  std::unique_ptr<End> host_;
  std::unique_ptr<End> module_;
};

}  // namespace orv
