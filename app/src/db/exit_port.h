#pragma once

#include <QFuture>
#include <memory>

namespace qv {

namespace detail {
struct ExitChannel;
}

// The sending end of a one-message channel: the database worker posts one
// message on it as its very last step. Copyable; send() is safe from any
// thread and only the first message counts.
class ExitSender {
 public:
  void send() const;

 private:
  friend class ExitPort;
  explicit ExitSender(std::shared_ptr<detail::ExitChannel> channel) : channel_(std::move(channel)) {}
  std::shared_ptr<detail::ExitChannel> channel_;
};

// The receiving end, kept on the UI thread by the database ("database exit").
class ExitPort {
 public:
  ExitPort();
  ExitPort(const ExitPort&) = delete;
  ExitPort& operator=(const ExitPort&) = delete;

  ExitSender sender() const { return ExitSender(channel_); }
  // Finishes when the first message arrives, or when the port is closed
  // before any did. Never fails.
  QFuture<void> firstMessage() const;
  // Later messages are dropped.
  void close();

 private:
  std::shared_ptr<detail::ExitChannel> channel_;
};

}  // namespace qv
