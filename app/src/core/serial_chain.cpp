/*
 * Starts the chain with an already finished tail, so the first operation has nothing to wait for.
 */
#include "core/serial_chain.h"

namespace qv {

SerialChain::SerialChain() {
  QPromise<void> idle;
  idle.start();
  tail_ = idle.future();
  idle.finish();
}

}  // namespace qv
