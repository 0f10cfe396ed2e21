/*
 * Keeps at most one undo, with a token and a weak link to its host. UndoDeleteAction forwards to
 * this holder, where fire() empties it, runs the undo and then hides the bar.
 */
#include "keyboard/pending_undo.h"

#include "core/process_state.h"

namespace qv {

MessageHost::MessageHost() : self_(std::make_shared<MessageHost*>(this)) {}

MessageHost::~MessageHost() = default;

PendingUndo& PendingUndo::instance() {
  static PendingUndo holder;
  return holder;
}

PendingUndo::Token PendingUndo::arm(std::function<void()> undo, MessageHost* host) {
  // Tokens start at 1, which leaves 0 to mean empty.
  token_ = ++lastToken_;
  undo_ = std::move(undo);
  host_ = host ? host->lifetime() : std::weak_ptr<MessageHost*>();
  return token_;
}

void PendingUndo::disarm(Token token) {
  if (token != token_ || token_ == 0) return;
  token_ = 0;
  undo_ = nullptr;
  host_.reset();
}

void PendingUndo::fire() {
  if (!isArmed() || !undo_) return;
  const auto undo = std::move(undo_);
  // Copied because disarm() resets host_, and an undo that arms again may set another host.
  const auto host = host_;
  disarm(token_);
  const auto hideBar = [&host] {
    // The undo may have destroyed the host; then lock() gives null and nothing is hidden.
    if (auto alive = host.lock()) (*alive)->hideCurrentBar();
  };
  try {
    undo();
  } catch (...) {
    hideBar();
    throw;
  }
  hideBar();
}

void PendingUndo::resetForTesting() { disarm(token_); }

// Put back after every test (core/process_state.h).
const ProcessStateReset kPendingUndoReset([] { PendingUndo::instance().resetForTesting(); });

bool UndoDeleteAction::isEnabled() const { return PendingUndo::instance().isArmed(); }

void UndoDeleteAction::invoke(QWidget*) { PendingUndo::instance().fire(); }

}  // namespace qv
