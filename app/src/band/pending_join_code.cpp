/*
 * Keeps a single optional join code for the process; take() and the process state reset both clear
 * it through setValue, which emits changed() only for a real change.
 */
#include "band/pending_join_code.h"

#include "core/process_state.h"

namespace qv {
namespace {

const ProcessStateReset resetPendingJoinCode([] { PendingJoinCode::instance().setValue(std::nullopt); });

}  // namespace

PendingJoinCode& PendingJoinCode::instance() {
  static PendingJoinCode* const code = new PendingJoinCode();
  return *code;
}

void PendingJoinCode::setValue(std::optional<QString> code) {
  if (code == code_) return;
  code_ = std::move(code);
  Q_EMIT changed();
}

std::optional<QString> PendingJoinCode::take() {
  std::optional<QString> code = code_;
  setValue(std::nullopt);
  return code;
}

}  // namespace qv
