#pragma once

#include <QtGlobal>

namespace qv {

// The memory a worker leaves rendered pages in for the engine, so that
// megabytes of pixels do not cross the pipe: a memory file the engine makes
// and the worker inherits. Sealed against shrinking, so that a worker that
// misbehaves can grow it but never cut it short under the engine's reads.
// Each side maps it as it needs; one thread at a time.
class PdfSharedPixels {
 public:
  // The engine's side: a fresh memory file; fd() is -1 when none could be made.
  static PdfSharedPixels create();
  // The worker's side: the inherited descriptor, owned from now on.
  explicit PdfSharedPixels(int fd);
  ~PdfSharedPixels();
  PdfSharedPixels(PdfSharedPixels&& other) noexcept;
  PdfSharedPixels& operator=(PdfSharedPixels&& other) noexcept;
  PdfSharedPixels(const PdfSharedPixels&) = delete;
  PdfSharedPixels& operator=(const PdfSharedPixels&) = delete;

  int fd() const { return fd_; }
  // The worker: room for `size` bytes, grown as needed; nullptr when it
  // cannot be had.
  char* writable(qsizetype size);
  // The engine: the first `size` bytes; nullptr when the file is smaller.
  const char* readable(qsizetype size);

 private:
  char* mapped(qsizetype size, bool write);
  void unmap();

  int fd_ = -1;
  char* map_ = nullptr;
  qsizetype mappedSize_ = 0;
};

}  // namespace qv
