#pragma once

#include "sync/remote/remote_entity_store.h"

#include <QString>

namespace qv {

// The test that recognises a push in a read-back: it accepts a server field
// map exactly when its "writeId" is the text `writeId`.
RemoteFieldTest matchesPushedWrite(QString writeId);

}  // namespace qv
