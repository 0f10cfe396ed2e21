/*
 * Makes a changed copy of a band: the whole record first, then each replaceable field.
 */
#include "records/band.h"

#include "records/change.h"

namespace qv {

Band Band::copyWith(const BandChanges& c) const {
  Band b = *this;
  applyChange(b.name, c.name);
  applyChange(b.bandCode, c.bandCode);
  applyChange(b.logoRev, c.logoRev);
  applyChange(b.updatedAt, c.updatedAt);
  applyChange(b.updatedBy, c.updatedBy);
  return b;
}

}  // namespace qv
