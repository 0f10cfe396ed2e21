#pragma once

#include <QString>
#include <exception>
#include <optional>

namespace qv {

// All that diagnostics may keep of an error: its runtime type's name and,
// for an error that carries one (CodedError), its code. Never the message,
// never any detail.
struct ScrubbedParts {
  QString typeName;             // e.g. "qv::FormatError"
  std::optional<QString> code;  // e.g. "permission-denied"
};

// The scrubbed parts of `error`; an empty pointer gives an empty type name.
ScrubbedParts scrubbedParts(std::exception_ptr error);

}  // namespace qv
