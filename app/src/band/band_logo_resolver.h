#pragma once

#include "core/stream.h"
#include "records/band.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <memory>
#include <optional>

namespace qv {

// Finds the logo file of a band on this device. UI thread.
class BandLogoResolver {
 public:
  virtual ~BandLogoResolver() = default;
  // The band's logo file, or none; never fails.
  virtual QCoro::Task<std::optional<QString>> resolve(Band band) = 0;
  // "<band id>-<revision>" each time a logo was fetched.
  virtual Stream<QString> fetched() const = 0;
};

// The process's resolver: one that answers none and never emits until a
// real one is installed.
BandLogoResolver& bandLogoResolver();
// Installs the process's resolver (start-up, the band logos slot).
void installBandLogoResolver(std::shared_ptr<BandLogoResolver> resolver);

}  // namespace qv
