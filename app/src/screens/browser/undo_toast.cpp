#include "screens/browser/undo_toast.h"

#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "keyboard/pending_undo.h"
#include "ui/widgets/message_bar_host.h"

#include <QPointer>
#include <memory>

namespace qv {

namespace {

// The toast's host as the pending undo sees it, alive while the toast is.
class UndoToastHost final : public MessageHost {
 public:
  explicit UndoToastHost(MessageBarHost* bars) : bars_(bars) {}
  void hideCurrentBar() override {
    if (bars_) bars_->removeCurrentMessage();
  }

 private:
  QPointer<MessageBarHost> bars_;
};

}  // namespace

QString quotedLibraryName(const QString& name) { return u'"' + name + u'"'; }

void showUndoToastOn(MessageBarHost* host, const QString& message, UndoAction undo) {
  if (!host) return;
  // The bar shown now goes first; its close disarms only its own token.
  host->removeCurrentMessage();
  auto toastHost = std::make_shared<UndoToastHost>(host);
  auto token = std::make_shared<PendingUndo::Token>(0);
  QPointer<MessageBarHost> bars(host);
  // The bar's action runs after the bar has gone (and disarmed), so it runs
  // the undo itself; either way it runs once.
  auto used = std::make_shared<bool>(false);
  std::function<void()> runUndo = [bars, used, undo = std::move(undo)] {
    if (*used) return;
    *used = true;
    runDetached(bars.data(), QStringLiteral("library: undo"), undo());
  };
  MessageBarSpec spec;
  spec.text = message;
  spec.persistent = true;
  spec.actionLabel = withKeyHint(QStringLiteral("Undo"), primaryCombo(QStringLiteral("Z")));
  spec.action = runUndo;
  spec.onClosed = [token, toastHost] { PendingUndo::instance().disarm(*token); };
  host->showMessage(std::move(spec));
  *token = PendingUndo::instance().arm(runUndo, toastHost.get());
}

void showUndoToast(const QWidget* context, const QString& message, UndoAction undo) {
  showUndoToastOn(MessageBarHost::of(context), message, std::move(undo));
}

void showDeletedWithUndo(const QWidget* context, const QString& name, UndoAction undo) {
  showUndoToast(context, QStringLiteral("Deleted ") + quotedLibraryName(name), std::move(undo));
}

}  // namespace qv
