#pragma once

#include "main/app_entry.h"

#include <QHash>
#include <functional>

namespace qv::host {

// A channel's handler: given the method name and its arguments, answers.
using ChannelHandler = std::function<QvChannelReply(const QString& method, const QVariant& arguments)>;

// The host's channels by name. Thread: the UI thread.
class ChannelRegistry final : public QvChannelRegistry {
 public:
  // Installs (or replaces) the handler of `channel`.
  void setHandler(const QString& channel, ChannelHandler handler);
  QvChannelReply call(const QString& channel, const QString& method, const QVariant& arguments) override;

 private:
  QHash<QString, ChannelHandler> handlers_;
};

}  // namespace qv::host
