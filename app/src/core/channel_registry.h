#pragma once

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>

namespace qv {

// One answer of a named channel: a value, an error (code, message, details)
// or "not implemented".
struct ChannelReply {
  enum class Kind { Value, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  QVariant value;    // Kind::Value
  QString code;      // Kind::Error
  QString message;   // Kind::Error
  QVariant details;  // Kind::Error; null when there are none

  static ChannelReply ofValue(QVariant value);
  static ChannelReply ofError(QString code, QString message, QVariant details = {});
};

// The "missing-handler" error of a channel that nobody answers.
ChannelReply missingHandlerReply(const QString& channel);

// A channel's handler: given the method name and its arguments, answers.
using ChannelHandler = std::function<ChannelReply(const QString& method, const QVariant& arguments)>;

// Channels by name, one handler each. The host fills one and hands it to the
// module; tests fill their own.
//
// Thread: the UI thread only; one call at a time, answered before it returns.
class ChannelRegistry {
 public:
  virtual ~ChannelRegistry() = default;

  // Installs (or replaces) the handler of `channel`.
  void setHandler(const QString& channel, ChannelHandler handler);
  // The handler of `channel` answers `method` with `arguments`; a channel
  // without a handler answers missingHandlerReply. Virtual so that the module
  // reaches the host's handlers through the host's own code.
  virtual ChannelReply call(const QString& channel, const QString& method, const QVariant& arguments);

 private:
  QHash<QString, ChannelHandler> handlers_;
};

}  // namespace qv
