/*
 * Shows a one-line text prompt and returns what was submitted. The field's submit keys and the
 * dialog's confirm both end in TextPromptBody::submit, which asks the validator and either hands
 * the text to a callback that closes the dialog or shows the refusal under the field. Cancelling
 * dismisses the dialog, and the caller gets no text.
 */
#include "menu/text_prompt_dialog.h"

#include "keyboard/action.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QKeyEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

TextPromptBody::TextPromptBody(const TextPromptOptions& options, std::function<void(const QString&)> onAccepted,
                               QWidget* parent)
    : QWidget(parent), validator_(options.validator), onAccepted_(std::move(onAccepted)) {
  setObjectName(u"text-prompt"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  QLabel* label = plainLabel(options.label, this);
  label->setObjectName(u"text-prompt-label"_s);
  column->addWidget(label);
  field_ = new SubmitLineEdit(u"text prompt submit"_s, [this] { submit(); });
  field_->setObjectName(u"text-prompt-field"_s);
  field_->setAccessibleName(options.label);
  field_->setText(options.initialValue);
  // With an empty initial text there is nothing to select, and the caret is put at 0.
  if (options.selectAll && !options.initialValue.isEmpty()) {
    field_->setSelection(0, static_cast<int>(options.initialValue.size()));
  } else {
    field_->setCursorPosition(static_cast<int>(options.initialValue.size()));
  }
  // Slash, the question mark and the backquote stay text in the field.
  column->addWidget(new TextEntryShortcutGuard(field_, false, this));
  error_ = plainLabel(QString(), this);
  error_->setObjectName(u"text-prompt-error"_s);
  error_->hide();
  watchTheme(this, [error = error_](const AppTheme& theme) {
    // Works on a copy of the label's palette, so only the text color changes and its other roles
    // stay.
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.error);
    error->setPalette(palette);
  });
  column->addWidget(error_);
  field_->setFocus(Qt::OtherFocusReason);
}

void TextPromptBody::submit() {
  const QString text = field_->text();
  // The presence of a message decides, not its content: even an empty one refuses. Without a
  // validator any text is accepted.
  const std::optional<QString> refused = validator_ ? validator_(text) : std::nullopt;
  if (!refused) {
    // Returns right after the callback, since it closes the dialog this body belongs to.
    onAccepted_(text);
    return;
  }
  // The message stays while the user types on; the next refusal replaces it.
  error_->setText(*refused);
  error_->show();
}

QCoro::Task<std::optional<QString>> showTextPromptDialog(QWidget* context, TextPromptOptions options) {
  QCoro::Task<std::optional<QString>> shown =
      showDialogRoute<QString>(context, [options](DialogCloser<QString> closer) -> QWidget* {
        auto* body = new TextPromptBody(options, [closer](const QString& text) { closer.close(text); });
        QvDialogSpec spec;
        spec.title = options.title;
        spec.content = body;
        spec.onCancel = [closer] { closer.dismiss(); };
        // Goes through submit as the field does, so the confirm button cannot skip the validator.
        spec.onConfirm = [body] { body->submit(); };
        spec.confirmLabel = options.confirmLabel;
        spec.confirmKey = DialogConfirmKey::ctrlEnter;
        spec.width = QvDialogWidth::form;
        spec.titleSize = QvDialogTitleSize::standard;
        spec.fullScreenOnNarrow = true;
        return new QvDialog(std::move(spec));
      });
  std::optional<QString> text = co_await std::move(shown);
  co_return text;
}

}  // namespace qv
