/*
 * Passes pixel data between processes through one memory file that each side maps. writable()
 * grows the file and readable() checks its size before either asks mapped() for an address, and an
 * existing mapping is reused while it is large enough. A larger request replaces the mapping, so
 * pointers handed out earlier no longer hold.
 */
#include "pdf/pdf_shared_pixels.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

PdfSharedPixels PdfSharedPixels::create() {
  const int fd = ::memfd_create("quorvella-pdf-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  // F_SEAL_SEAL closes the set of seals, so no later holder of the descriptor can add one against
  // growing or writing, both of which writable() needs.
  if (fd >= 0 && ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    ::close(fd);
    return PdfSharedPixels(-1);
  }
  return PdfSharedPixels(fd);
}

PdfSharedPixels::PdfSharedPixels(int fd) : fd_(fd) {}

PdfSharedPixels::~PdfSharedPixels() {
  unmap();
  if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1 and null, so its destructor closes and unmaps nothing.
PdfSharedPixels::PdfSharedPixels(PdfSharedPixels&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)) {}

PdfSharedPixels& PdfSharedPixels::operator=(PdfSharedPixels&& other) noexcept {
  if (this != &other) {
    unmap();
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    map_ = std::exchange(other.map_, nullptr);
    mappedSize_ = std::exchange(other.mappedSize_, 0);
  }
  return *this;
}

void PdfSharedPixels::unmap() {
  if (map_) ::munmap(map_, size_t(mappedSize_));
  map_ = nullptr;
  mappedSize_ = 0;
}

char* PdfSharedPixels::mapped(qsizetype size, bool write) {
  if (fd_ < 0 || size <= 0) return nullptr;
  if (map_ && mappedSize_ >= size) return map_;
  unmap();
  void* at = ::mmap(nullptr, size_t(size), write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd_, 0);
  if (at == MAP_FAILED) return nullptr;
  map_ = static_cast<char*>(at);
  mappedSize_ = size;
  return map_;
}

char* PdfSharedPixels::writable(qsizetype size) {
  struct stat status {};
  if (fd_ < 0 || ::fstat(fd_, &status) != 0) return nullptr;
  // Only grows: when the file has 4,000 bytes, a request for 1,000 leaves its size as it is.
  if (status.st_size < size && ::ftruncate(fd_, off_t(size)) != 0) return nullptr;
  return mapped(size, true);
}

const char* PdfSharedPixels::readable(qsizetype size) {
  struct stat status {};
  // Sealed: once this large, it stays so while it is read.
  if (fd_ < 0 || ::fstat(fd_, &status) != 0 || status.st_size < size) return nullptr;
  return mapped(size, false);
}

}  // namespace qv
