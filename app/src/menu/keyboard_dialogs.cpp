/*
 * Asks the user to confirm an action and hands the answer back as a coroutine result. Each dialog
 * starts from one shared spec, sets its own confirm key and colouring, and is shown through
 * showDialogRoute, whose optional answer becomes a plain bool. The destructive variant chains two
 * dialogs, and the second opens only if the first was confirmed and the context is still alive.
 */
#include "menu/keyboard_dialogs.h"

#include "core/background_task.h"
#include "core/errors.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/bullet_list.h"
#include "ui/qv_dialog.h"

#include <QLabel>
#include <memory>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// What the confirmations share: Cancel (Esc) closes with false, the confirm
// button with true.
QvDialogSpec confirmationSpec(const DialogCloser<bool>& closer, QString title, QWidget* content, QString confirmLabel) {
  QvDialogSpec spec;
  spec.title = std::move(title);
  spec.content = content;
  spec.onCancel = [closer] { closer.close(false); };
  spec.onConfirm = [closer] { closer.close(true); };
  spec.confirmLabel = std::move(confirmLabel);
  spec.cancelLabel = u"Cancel"_s;
  spec.cancelShortcut = u"Esc"_s;
  spec.width = QvDialogWidth::intrinsic;
  spec.titleSize = QvDialogTitleSize::standard;
  return spec;
}

// The final step of the destructive confirmation. It confirms with Y instead of Enter, so the
// Enter that confirmed step one cannot confirm this one as well.
QCoro::Task<bool> showAreYouSure(QWidget* context, QString confirmLabel, bool enterCancels,
                                 std::optional<QString> body) {
  const QString text = body.value_or(u"This cannot be undone."_s);
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(context, [=](DialogCloser<bool> closer) -> QWidget* {
    QvDialogSpec spec = confirmationSpec(closer, u"Are you sure?"_s, plainLabel(text), confirmLabel);
    spec.confirmTooltip = confirmLabel;
    spec.confirmKeyHint = true;
    spec.confirmKey = DialogConfirmKey::consentY;
    spec.destructive = true;
    spec.enterCancelsFinalStep = enterCancels;
    return new QvDialog(std::move(spec));
  });
  const std::optional<bool> answer = co_await std::move(shown);
  // An empty optional means the dialog ended without an answer, which counts as not confirmed.
  co_return answer.value_or(false);
}

}  // namespace

QCoro::Task<bool> showKeyboardConfirmDialog(QWidget* context, QString confirmLabel, QString title,
                                            KeyboardConfirmOptions options) {
  // Checked before any widget is made. Since this is a coroutine, the error reaches the caller
  // when it awaits the task.
  if (!options.content && !options.message) {
    throw ArgumentError(u"A confirmation needs its content or a message."_s);
  }
  // Held until the dialog takes it, so a context without a navigator
  // leaves nothing behind.
  std::unique_ptr<QWidget> body(options.content ? options.content : plainLabel(*options.message));
  QCoro::Task<std::optional<bool>> shown =
      showDialogRoute<bool>(context,
                            [&body, title, confirmLabel, secondary = options.secondary,
                             destructive = options.destructive](DialogCloser<bool> closer) -> QWidget* {
                              // The builder holds `body` by reference, which works because `body`
                              // lives in this coroutine's frame across the await. release()
                              // empties it, so the builder can supply the content only once.
                              QvDialogSpec spec = confirmationSpec(closer, title, body.release(), confirmLabel);
                              spec.confirmKey = DialogConfirmKey::enter;
                              spec.secondaryAction = secondary;
                              spec.destructive = destructive;
                              return new QvDialog(std::move(spec));
                            });
  const std::optional<bool> answer = co_await std::move(shown);
  co_return answer.value_or(false);
}

QCoro::Task<bool> showDestructiveConfirmDialog(QWidget* context, std::vector<QWidget*> bullets, QString confirmLabel,
                                               QString title, DestructiveConfirmOptions options) {
  // Must be taken before the first await: the context may be destroyed while step one is open, and
  // step two needs it.
  const StillThere caller(context);
  KeyboardConfirmOptions first;
  first.content = new BulletList(bullets);
  first.destructive = true;
  first.secondary = options.secondary;
  // With `confirmLabel` "Delete" and no first label, both steps read "Delete"; with a first label
  // "Continue", step one reads "Continue" and step two "Delete".
  QCoro::Task<bool> stepOne =
      showKeyboardConfirmDialog(context, options.firstConfirmLabel.value_or(confirmLabel), title, std::move(first));
  const bool confirmed = co_await std::move(stepOne);
  if (!confirmed || !caller) co_return false;
  QCoro::Task<bool> stepTwo =
      showAreYouSure(context, confirmLabel, options.enterCancelsFinalStep, options.secondConfirmBody);
  const bool sure = co_await std::move(stepTwo);
  co_return sure;
}

}  // namespace qv
