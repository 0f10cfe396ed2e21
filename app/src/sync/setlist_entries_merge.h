#pragma once

#include "core/plain_value.h"

namespace qv {

// Merges the entries of a setlist edited on this device (`local`) and on
// the server (`remote`) since `base`. Each argument is read as a list of
// entry maps: a value that is no list is empty, and an element that is no
// map or whose "songId" is no text is dropped. A removal on either side
// wins over an edit or a move on the other, additions of both sides are
// kept, the order is the server's unless only this device reordered, and an
// entry edited on both sides takes the server's version. The result is a
// list of new maps with "order" renumbered 0 to n-1. Never fails; pure, any
// thread.
Value mergeSetlistEntries(const Value& base, const Value& local, const Value& remote);

}  // namespace qv
