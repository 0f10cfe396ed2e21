#pragma once

// The one dialog the hub shows before a device-local band is synced and
// invited, asking for what is missing: a band name while it is still the
// default one, the user's name in the band when none is known, and a
// sign-in without a real account. Google and Apple are only chosen here
// (the hub runs them once the dialog closed); an e-mail code is sent and
// verified inside it, and it closes only when the user is signed in.
//
//   form --e-mail tile--> email --code sent--> code --verified--> closed
//     |   <--Back (no code sent yet)--+  <--Back--+
//     +--Google/Apple/Continue--> closed with a result; Esc: no result
//   email --Back after a code was sent--> closed, no result
//
// The wide layout (680) comes once the form overflowed on a window at
// least 720 wide, and stays. A tap outside never closes it; Esc only while
// nothing is being sent or verified.
//
// Thread: the UI thread.

#include "keyboard/one_shot_timers.h"
#include "screens/band_hub/hub_sign_in.h"
#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"

#include "ui/email_code_controls.h"
#include "ui/sign_in_provider_tiles.h"

#include <qcoro/qcorotask.h>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class FocusNode;

namespace detail {

enum class InviteSignInStep { form, email, code };

inline constexpr int kInviteSignInWideWidth = 680;
inline constexpr int kInviteSignInWideWindow = 720;

struct InviteSignInDialogInputs {
  // "Sync & invite", or "Sync & invite " + the band's name.
  QString title;
  bool askBandName = false;
  // The field's starting text; the band name used when it is not asked.
  QString initialBandName;
  bool askDisplayName = false;
  QString initialDisplayName;
  // A user with a real account is signed in: Continue, no tiles.
  bool signedIn = false;
  std::chrono::milliseconds resendWait{std::chrono::seconds(60)};
  // The resend wait; null: the system's.
  OneShotTimers* timers = nullptr;
  // Sends a code; fails with an AuthException or anything else.
  std::function<QCoro::Task<>(QString address)> sendCode;
  std::function<QCoro::Task<EmailCodeVerdict>(QString address, QString code)> verifyCode;
};

class InviteSignInDialog : public QvDialog {
  Q_OBJECT
 public:
  InviteSignInDialog(InviteSignInDialogInputs inputs, DialogCloser<InviteSignInResult> closer);
  ~InviteSignInDialog() override;

  InviteSignInStep step() const { return step_; }
  bool expanded() const { return expanded_; }
  bool sending() const { return sending_; }
  bool verifying() const { return verifying_; }
  bool resendReady() const { return resendReady_; }
  const std::optional<QString>& sentTo() const { return sentTo_; }
  const std::optional<QString>& emailError() const { return emailError_; }
  const std::optional<QString>& codeError() const { return codeError_; }

  // The views of the step shown; null on the other steps.
  QLineEdit* bandNameField() const { return bandNameField_; }
  QLineEdit* displayNameField() const { return displayNameField_; }
  QLabel* bandNameErrorLabel() const { return bandNameErrorLabel_; }
  QLabel* displayNameErrorLabel() const { return displayNameErrorLabel_; }
  SignInProviderTiles* tiles() const { return tiles_; }
  QLineEdit* emailField() const { return emailField_; }
  EmailCodeCard* codeCard() const { return codeCard_; }

  // The trimmed asked field, else the initial value.
  QString bandName() const;
  QString displayName() const;

  bool validateFields();
  void continueWithNames();
  void advanceToProviders();
  void chooseProvider(SignInProvider provider);
  QCoro::Task<> sendCode();
  QCoro::Task<> resend();
  QCoro::Task<> submitCode(QString code);
  void back();
  void onBodyOverflowChanged(bool overflowing);

 private:
  void enterStep(InviteSignInStep step);
  QWidget* buildForm();
  QWidget* buildEmail();
  QWidget* buildCode();
  // The frame for the step now; `content` null keeps the shown one.
  QvDialogSpec specFor(QWidget* content);
  // Errors, read-only and busy states in place.
  void refresh();
  void armResendTimer();
  void focusFormStart();
  void focusTile();
  void closeWith(std::optional<SignInProvider> provider);
  QWidget* wideOrColumn(QWidget* first, QWidget* second);

  InviteSignInDialogInputs inputs_;
  DialogCloser<InviteSignInResult> closer_;
  InviteSignInStep step_ = InviteSignInStep::form;
  bool expanded_ = false;
  QString bandNameText_;
  QString displayNameText_;
  QString emailText_;
  std::optional<QString> bandNameError_;
  std::optional<QString> displayNameError_;
  std::optional<QString> emailError_;
  std::optional<QString> emailErrorDetails_;
  bool sending_ = false;
  std::optional<QString> sentTo_;
  std::unique_ptr<EmailCodeCardController> codeController_;
  bool verifying_ = false;
  std::optional<QString> codeError_;
  std::optional<QString> codeErrorDetails_;
  bool resendReady_ = false;
  std::unique_ptr<OneShotTimer> resendTimer_;
  FocusNode* googleFocus_;
  // The dialog's content for good; the step's view stands in it.
  QWidget* stepHost_ = nullptr;
  QWidget* stepView_ = nullptr;
  QPointer<QLineEdit> bandNameField_;
  QPointer<QLineEdit> displayNameField_;
  QPointer<QLabel> bandNameErrorLabel_;
  QPointer<QLabel> displayNameErrorLabel_;
  QPointer<SignInProviderTiles> tiles_;
  QPointer<QLineEdit> emailField_;
  QPointer<QLabel> emailErrorLabel_;
  QPointer<QWidget> emailDetailsHost_;
  QPointer<EmailCodeCard> codeCard_;
};

// Shows the dialog over the navigator nearest `context` (no dismissal by a
// tap outside) and gives its result, or none when cancelled.
QCoro::Task<std::optional<InviteSignInResult>> showInviteSignInDialog(QWidget* context,
                                                                      InviteSignInDialogInputs inputs);

}  // namespace detail

}  // namespace qv
