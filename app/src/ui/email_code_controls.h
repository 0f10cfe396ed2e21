#pragma once

// The two steps of signing in by e-mail code:
// - showEmailCodeDialog ("Sign in with email") asks for the address and
//   runs the host's send callback with it trimmed;
// - EmailCodeCard takes the six-digit code back, submitting it by itself
//   when the sixth digit arrives. It has no buttons: each host places its
//   own "Submit" and wires it to the card's EmailCodeCardController.
//
// Thread: the UI thread.

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace qv {

class EmailCodeCard;
class ErrorDetailsExpander;

inline constexpr int kEmailCodeLength = 6;

// The code as the field keeps it: the digits of `text` in order, at most
// six. Pure.
QString filterEmailCode(const QString& text);

// Lets a host's "Submit" submit the card built with it. A host makes one
// per code entry and keeps it while the entry shows; at most one card is
// attached at a time.
class EmailCodeCardController {
 public:
  // Submits the attached card as its own submit does; nothing without one.
  void submit();
  bool hasCard() const { return card_ != nullptr; }

 private:
  friend class EmailCodeCard;
  void attach(EmailCodeCard* card);
  // Clears the attachment only while `card` is the attached one, so a card
  // that was replaced cannot detach its successor.
  void detach(EmailCodeCard* card);

  QPointer<EmailCodeCard> card_;
};

// What the host shows the card with; setInputs is the host's rebuild.
struct EmailCodeCardInputs {
  // Where the code was sent, shown in the explanation.
  QString email{};
  // A verification runs: the field is read-only and nothing is submitted.
  bool busy = false;
  // The host's last error, and its technical details for "Details".
  std::optional<QString> error{};
  std::optional<QString> errorDetails{};
};

// The card: "Check your email", the explanation, the "Code" field and the
// host error's "Details". onSubmit gets only six digits: at most once per
// distinct complete code by itself, and once per explicit submit (the
// controller, Enter, Ctrl+Enter). The field takes the focus when the card
// first shows, when busy ends and when a new host error arrives (the code
// then selected, so the next digit replaces it).
class EmailCodeCard : public QWidget {
  Q_OBJECT
 public:
  EmailCodeCard(EmailCodeCardController* controller, EmailCodeCardInputs inputs,
                std::function<void(const QString& code)> onSubmit, QWidget* parent = nullptr);
  ~EmailCodeCard() override;

  void setInputs(EmailCodeCardInputs inputs);
  const EmailCodeCardInputs& inputs() const { return inputs_; }
  // Moves the card to another controller (detaching from the old one).
  void setController(EmailCodeCardController* controller);
  void setOnSubmit(std::function<void(const QString& code)> onSubmit) { onSubmit_ = std::move(onSubmit); }

  // Trims the field's text: six digits clear the local error and go to
  // onSubmit, anything else shows "Enter the 6-digit code.". Nothing while
  // busy.
  void submit();

  QLineEdit* codeField() const { return field_; }
  // The text under the field: the local error, else the host's; empty
  // when neither.
  QString shownError() const;
  const std::optional<QString>& localError() const { return localError_; }
  // Shown only for a host error with details and no local error; else null.
  ErrorDetailsExpander* detailsExpander() const { return details_; }

 private:
  void maybeAutoSubmit();
  void claimKeyboard(bool selectCode);
  void refresh();

  EmailCodeCardController* controller_ = nullptr;
  EmailCodeCardInputs inputs_;
  std::function<void(const QString&)> onSubmit_;
  QLabel* explanation_;
  QLineEdit* field_;
  QLabel* error_;
  ErrorDetailsExpander* details_ = nullptr;
  // The text details_ shows.
  std::optional<QString> shownDetails_;
  std::optional<QString> localError_;
  std::optional<QString> lastAutoSubmitted_;
};

// Sends a code to the trimmed address: completes once it is on its way;
// throws AuthException (message and details) or any other error.
using SendEmailCode = std::function<QCoro::Task<>(QString address)>;

// "Enter an email address." for an empty address, "Enter a valid email
// address." without an "@", else none. The address as given. Pure.
std::optional<QString> validateEmailAddress(const QString& trimmed);

// Opens "Sign in with email" on the navigator nearest `context` and gives
// the trimmed address the code went to, or none when cancelled. A click
// outside does not close it, nor does anything while a send runs. Throws
// StateError when no navigator stands above `context`.
QCoro::Task<std::optional<QString>> showEmailCodeDialog(QWidget* context, SendEmailCode send);

}  // namespace qv
