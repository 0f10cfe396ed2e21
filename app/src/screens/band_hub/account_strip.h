#pragma once

// The account strip at the top of the band hub: who is signed in, the
// backup line and the way to sign in. It draws the hub's sign-in state and
// calls back into it; the first matching form shows:
//
//   a code is pending   the code card (the code, Cancel, Resend, Submit)
//   waiting             the waiting card (Cancel, Copy sign-in link)
//   no user             "Sign in to back up your song library." + Sign in
//   else                the signed-in row with the backup line
//
// The hub hands it new inputs on every redraw; the strip keeps its views
// (and a typed code, and the focus) while the form stays, and rebuilds them
// when what they show changed.
//
// Thread: the UI thread.

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "backup/cloud_backup_service.h"
#include "screens/band_hub/account_strip_glyphs.h"
#include "screens/band_hub/hub_sign_in.h"

#include "ui/email_code_controls.h"
#include "ui/provider_sign_in_button.h"

#include <qcoro/qcorotask.h>
#include <QDateTime>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QScrollArea;

namespace qv {

class FocusNode;
class MarketingConsentStore;

namespace detail {

// Under this width the signed-in row is compact and drops the backup line.
inline constexpr int kAccountStripCompactWidth = 480;
inline constexpr int kAccountStripCardMaxWidth = 440;

inline constexpr char16_t kSignInLinkCopied[] = u"Sign-in link copied - paste it into any browser";

struct AccountStripInputs {
  qreal availableHeight = 0;
  bool ownsHub = false;
  std::optional<AuthUser> user;
  // The cloud backup exists and a user with a real account is signed in.
  bool backupAvailable = false;
  bool backupStatusLoaded = false;
  std::optional<CloudBackupStatus> backupStatus;
  bool backupCheckFailed = false;
  bool backupPaused = false;
  std::function<void()> onOpenCloudBackup;
  bool hubBusy = false;
  // A run is in progress and past resolving.
  bool waiting = false;
  SignInPhase phase = SignInPhase::browserWait;
  // The running attempt (its browser address), or null.
  QPointer<SignInCancellation> attempt;
  bool reauthWaiting = false;
  std::optional<QString> signInError;
  std::optional<QString> signInErrorDetails;
  bool signInTimedOut = false;
  bool marketingOptIn = false;
  std::function<void(bool)> onMarketingOptInChanged;
  std::shared_ptr<MarketingConsentStore> consentStore;
  std::function<void()> onSignInGoogle;
  std::function<void()> onSignInApple;
  std::function<void(QWidget* context)> onSignInEmail;
  std::function<void()> onCancelSignIn;
  // The Sign in button's node, owned by the hub.
  QPointer<FocusNode> signInFocusNode;
  std::function<bool(const QKeyEvent&)> onSignInKey;
  std::function<void(QWidget* context)> onUpgrade;
  std::function<void()> onSignOut;
  // The account deletion flow; once it ended, the account menu's button
  // takes the focus back.
  std::function<QCoro::Task<>()> onDeleteAccount;
  std::optional<PendingEmailCode> pendingEmailCode;
  bool resendReady = false;
  std::function<void(const QString& code)> onVerifyCode;
  std::function<void()> onCancelEmailCode;
  std::function<void()> onResendCode;
};

// The backup line: its glyph and text, and whether it opens the backup.
struct AccountBackupLine {
  StripGlyph glyph = StripGlyph::cloud;
  QString text;
  bool button = false;
  friend bool operator==(const AccountBackupLine&, const AccountBackupLine&) = default;
};
AccountBackupLine accountBackupLine(const AccountStripInputs& inputs, const QDateTime& now);

// "Signed in as a guest"; else the address, the display name or the uid.
QString accountStripLabel(const AuthUser& user);

// The waiting card's text and its Cancel tooltip for the phase.
QString waitingCardText(SignInPhase phase, bool reauthWaiting);
QString waitingCancelTooltip(SignInPhase phase, bool reauthWaiting);

// The strip's height cap: all of it when the strip owns the hub, else the
// larger of the height less 140 (scaled by the text) and 40 % of it.
qreal accountStripCap(qreal availableHeight, bool ownsHub, qreal textScale);

class AccountStrip : public QWidget {
  Q_OBJECT
 public:
  explicit AccountStrip(QWidget* parent = nullptr);
  ~AccountStrip() override;

  void setInputs(AccountStripInputs inputs);
  const AccountStripInputs& inputs() const { return inputs_; }

  enum class Form { code, waiting, signedOut, signedIn };
  Form form() const { return form_; }
  bool compact() const { return width() < kAccountStripCompactWidth; }

  // The views of the form shown; null on the others.
  ProviderSignInButton* signInButton() const { return signInButton_; }
  QWidget* waitingCard() const { return waitingCard_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* copyLinkButton() const { return copyLinkButton_; }
  QPushButton* resendButton() const { return resendButton_; }
  QPushButton* submitButton() const { return submitButton_; }
  EmailCodeCard* codeCard() const { return codeCard_; }
  // The backup line shown; empty without one (compact, other forms).
  const QString& backupLineText() const { return backupText_; }
  // The line as a button (a user with a real account), else null.
  QPushButton* backupButton() const { return backupButton_; }

  // Opens the sign-in popover under the Sign in button; completes when it
  // closes.
  QCoro::Task<> openSignInPopover();
  void copySignInLink(const QString& address);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void rebuild();
  // What the views of the form show, compared to decide a rebuild.
  QString contentKey() const;
  QWidget* signedOut();
  QWidget* signedIn();
  QWidget* errorBlock();
  QWidget* backupState();
  QWidget* waiting();
  QWidget* emailCode();
  QWidget* card(QWidget* content);
  void refreshCodeCard();
  // As high as the content wants, within the cap (all of it when the strip
  // owns the hub).
  void fitHeight();
  // What the height was last fitted for.
  struct FitInputs {
    qreal availableHeight = 0;
    bool ownsHub = false;
    int width = 0;
    qreal textScale = 1;
    friend bool operator==(const FitInputs&, const FitInputs&) = default;
  };
  FitInputs fitInputs();
  // Runs the deletion flow, then, on the next turn, focuses the account
  // menu's button of the strip as it then stands, unless the hub is busy.
  QCoro::Task<> deleteAccountFromMenu();

  AccountStripInputs inputs_;
  Form form_ = Form::signedOut;
  std::optional<QString> builtKey_;
  std::optional<FitInputs> fittedFor_;
  QScrollArea* scroll_;
  QPointer<ProviderSignInButton> signInButton_;
  QPointer<QWidget> waitingCard_;
  QPointer<QPushButton> cancelButton_;
  QPointer<QPushButton> copyLinkButton_;
  QPointer<QPushButton> resendButton_;
  QPointer<QPushButton> submitButton_;
  QPointer<QPushButton> codeCancelButton_;
  QPointer<EmailCodeCard> codeCard_;
  QPointer<QPushButton> backupButton_;
  QString backupText_;
  std::unique_ptr<EmailCodeCardController> codeController_;
  QMetaObject::Connection addressWatch_;
  bool popoverOpen_ = false;
};

}  // namespace detail

}  // namespace qv
