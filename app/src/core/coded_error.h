#pragma once

#include "core/errors.h"

namespace qv {

// An error that carries a machine-readable code beside its user-facing
// message, as the cloud services' and the platform channels' errors do
// ("permission-denied", "unavailable"). Diagnostics may report the code,
// never the message.
class CodedError : public QvError {
 public:
  CodedError(QString code, QString message, std::source_location where = std::source_location::current())
      : QvError(std::move(message), where), code_(std::move(code)) {}
  const QString& code() const noexcept { return code_; }

 private:
  QString code_;
};

}  // namespace qv
