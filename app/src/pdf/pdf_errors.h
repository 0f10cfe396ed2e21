#pragma once

#include "core/errors.h"

namespace qv {

// The engine could not open a document from the bytes given (not a PDF,
// damaged, or protected by a password).
class PdfOpenError : public QvError {
 public:
  using QvError::QvError;
};

// The worker was ended, or ended by itself, before the job answered. The
// document the job worked on is not sent to a worker again: its later jobs
// fail the same way at once.
class PdfJobEndedError : public QvError {
 public:
  using QvError::QvError;
};

// The job passed its limit (pdf_limits.h) and the engine ended its worker.
class PdfJobTimeoutError : public PdfJobEndedError {
 public:
  using PdfJobEndedError::PdfJobEndedError;
};

// The worker crashed, ran out of its address space, broke the protocol or
// could not be started.
class PdfWorkerCrashError : public PdfJobEndedError {
 public:
  using PdfJobEndedError::PdfJobEndedError;
};

}  // namespace qv
