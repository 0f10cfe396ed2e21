#pragma once

// The band hub's side of deleting the account up to the accepted request:
// the two-step confirmation, the fresh proof of ownership (by the provider
// or by an e-mail code typed into "Confirm it's you") and the submission,
// which the hub's members in account_deletion_flow.cpp run.
//
// The prompter's dialog:
//
//   closed --first prompt--> open (waiting for a code)
//   open --Submit / a sixth digit--> open, busy (the code is being checked)
//   busy --the service prompts again with an error--> open, error shown
//   open / busy --close() or Esc--> closed (a pending answer gets none)
//
// Thread: the UI thread.

#include "account/account_deletion_preview.h"
#include "auth/auth_service.h"
#include "ui/email_code_controls.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

namespace qv {

class QvDialog;
struct QvDialogSpec;

inline constexpr char16_t kConfirmItsYouTitle[] = u"Confirm it's you";
inline constexpr char16_t kDeletionSessionLost[] = u"Couldn't confirm it's you - nothing was deleted. Try again.";
inline constexpr char16_t kDeletionOtherAccount[] =
    u"That's a different account. Sign in again with the account you want to delete.";
inline constexpr char16_t kResendCodeFailed[] = u"Couldn't send the code. Try again.";

// The two steps before an account deletion: "Delete account" with the
// preview's bullets in order (Continue on Enter), then "Are you sure?"
// confirmed only by Y ("Delete account"; Enter and Esc cancel). True only
// when both were confirmed.
QCoro::Task<bool> showAccountDeletionConfirmations(QWidget* context, AccountDeletionPreview preview);

// Asks for the e-mail codes of one re-authentication in one dialog that
// stays open between the codes. Held by shared pointer: the prompt keeps it
// while the auth service may still call it.
class EmailCodeReauthPrompter : public QObject {
  Q_OBJECT
 public:
  explicit EmailCodeReauthPrompter(std::shared_ptr<AuthService> auth);
  ~EmailCodeReauthPrompter() override;

  // The prompt for AuthService::reauthenticate: opens "Confirm it's you"
  // over `context` at the first call and answers the typed code, or none
  // when the dialog closed. `context` must outlive the prompter's dialog.
  EmailCodePrompt promptFor(QWidget* context);
  // Closes the dialog when it is open.
  void close();

  bool isOpen() const { return dialog_ != nullptr; }
  QvDialog* dialog() const { return dialog_; }
  EmailCodeCard* card() const { return card_; }
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }

 private:
  QCoro::Task<std::optional<QString>> prompt(QWidget* context, QString email, std::optional<QString> error);
  QCoro::Task<std::optional<bool>> openDialog(QWidget* context);
  // Answers none to a code still asked for once the dialog closed.
  QCoro::Task<> whenClosed(QCoro::Task<std::optional<bool>> shown);
  QWidget* buildDialog();
  EmailCodeCardInputs cardInputs() const;
  QvDialogSpec dialogSpec();
  void refresh();
  void forgetDialog();
  void submit(const QString& code);
  void cancel();
  QCoro::Task<> resend(QString email);
  // Completes the pending answer, if any, with `code`.
  void answer(std::optional<QString> code);

  std::shared_ptr<AuthService> auth_;
  std::optional<QString> error_;
  bool busy_ = false;
  QString email_;
  std::shared_ptr<QPromise<std::optional<QString>>> pending_;
  EmailCodeCardController controller_;
  QPointer<QvDialog> dialog_;
  QPointer<EmailCodeCard> card_;
  std::function<void()> closeDialog_;
};

}  // namespace qv
