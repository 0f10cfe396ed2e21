#pragma once

#include "keyboard/action.h"

#include <QtGlobal>
#include <functional>
#include <memory>

namespace qv {

// What the undo holder needs of the host that shows the delete toast. A host
// that is destroyed while armed is simply not asked any more.
class MessageHost {
 public:
  MessageHost();
  virtual ~MessageHost();
  MessageHost(const MessageHost&) = delete;
  MessageHost& operator=(const MessageHost&) = delete;

  // Hides the bar (toast) it shows now, if any.
  virtual void hideCurrentBar() = 0;

  // Whether the host still exists; handed to holders that outlive it.
  std::weak_ptr<MessageHost*> lifetime() const { return self_; }

 private:
  std::shared_ptr<MessageHost*> self_;
};

// The process-wide holder of the undo of the last delete, which Ctrl+Z runs
// while its toast shows. States: empty and armed. arm() moves to armed from
// either state, replacing an earlier undo; fire() runs the undo and empties
// it; disarm() with the armed token empties it. Each armed undo runs at most
// once. UI thread only.
class PendingUndo {
 public:
  // Stands for one arming; every arming gets a new one.
  using Token = quint64;

  static PendingUndo& instance();

  // Stores `undo` with `host` (may be null) and returns the new token.
  Token arm(std::function<void()> undo, MessageHost* host);
  // Empties the holder only when `token` is the armed one, so a toast that
  // closes late cannot disarm a newer undo.
  void disarm(Token token);
  // Runs the armed undo once and hides the host's current bar; nothing when
  // empty. The holder is emptied before the undo runs, so an undo that arms
  // again keeps its new arming and one that throws never runs twice; the bar
  // is hidden even then, and the exception is rethrown afterwards.
  void fire();

  bool isArmed() const { return token_ != 0; }

  // Back to empty (tests).
  void resetForTesting();

 private:
  PendingUndo() = default;

  Token lastToken_ = 0;
  Token token_ = 0;
  std::function<void()> undo_;
  std::weak_ptr<MessageHost*> host_;
};

// The action of UndoDeleteIntent: enabled exactly while PendingUndo holds an
// undo (so Ctrl+Z passes on otherwise); invoking it fires the undo.
class UndoDeleteAction final : public Action {
 public:
  bool isEnabled() const override;
  void invoke(QWidget* context) override;
};

}  // namespace qv
