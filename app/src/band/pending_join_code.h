#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace qv {

// The band code of a join link that arrived and has not been taken yet: the
// band hub consumes it when it opens. One process-wide instance, resolved
// in app/main and handed down. UI thread.
class PendingJoinCode : public QObject {
  Q_OBJECT
 public:
  static PendingJoinCode& instance();

  const std::optional<QString>& value() const { return code_; }
  // changed() when it differs.
  void setValue(std::optional<QString> code);
  // The code, leaving none behind (changed() when there was one).
  std::optional<QString> take();

 Q_SIGNALS:
  void changed();

 private:
  PendingJoinCode() = default;

  std::optional<QString> code_;
};

}  // namespace qv
