/*
 * Captures the write id by value, so the returned test stays valid after this call ends.
 */
#include "sync/remote/pushed_write_match.h"

namespace qv {

RemoteFieldTest matchesPushedWrite(QString writeId) {
  return [writeId = std::move(writeId)](const ValueMap& fields) {
    const Value* stored = fields.get(kWriteIdField);
    return stored && stored->isString() && stored->toString() == writeId;
  };
}

}  // namespace qv
