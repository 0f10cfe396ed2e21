#pragma once

// Asks for one line of text (a band's name, a setlist's, a break's label)
// in a small dialog driven from the keyboard: the field has the focus at
// once, Enter, numpad Enter and Ctrl+Enter submit, Esc cancels. UI thread
// only.

#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <functional>
#include <optional>

namespace qv {

struct TextPromptOptions {
  QString title{};
  // Shown above the field.
  QString label{};
  QString initialValue{};
  QString confirmLabel{};
  // The initial text starts selected, so typing replaces it; otherwise the
  // caret stands at its end.
  bool selectAll = false;
  // Given the text exactly as typed: none accepts it, a message keeps the
  // dialog open with the message under the field until the next submit.
  std::function<std::optional<QString>(const QString& text)> validator{};
};

// Shows the prompt on the navigator nearest `context` (a form-wide dialog,
// filling a window narrower than 600) and gives the submitted text exactly
// as typed, or none when it was cancelled or dismissed. A validator that
// throws is logged and the dialog stays open. Throws StateError when no
// navigator stands above `context`.
QCoro::Task<std::optional<QString>> showTextPromptDialog(QWidget* context, TextPromptOptions options);

// The prompt's body: the label, the field and the error under it. Submit
// runs the validator and hands an accepted text to `onAccepted`.
class TextPromptBody : public QWidget {
  Q_OBJECT
 public:
  TextPromptBody(const TextPromptOptions& options, std::function<void(const QString&)> onAccepted,
                 QWidget* parent = nullptr);

  QLineEdit* field() const { return field_; }
  // The message of the last refused submit, hidden while there is none.
  QLabel* error() const { return error_; }
  // Asks the validator about the field's text: accepted, it goes to
  // onAccepted; refused, the message shows under the field. A validator
  // that throws passes the throw on (the dialog's callers catch it).
  void submit();

 private:
  std::function<std::optional<QString>(const QString&)> validator_;
  std::function<void(const QString&)> onAccepted_;
  QLineEdit* field_;
  QLabel* error_;
};

}  // namespace qv
