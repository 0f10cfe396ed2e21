#pragma once

#include "core/errors.h"

namespace qv {

// The engine could not open a document from the bytes given (not a PDF,
// damaged, or protected by a password).
class PdfOpenError : public QvError {
 public:
  using QvError::QvError;
};

}  // namespace qv
