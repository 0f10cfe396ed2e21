// The account strip's two cards: the wait for a browser sign-in, and the
// e-mail code with its Cancel, Resend code and Submit.

#include "keyboard/key_texts.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "screens/band_hub/account_strip.h"
#include "ui/email_code_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/message_bar_host.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

// Also the width of the copy button, which makes it square.
constexpr int kCompactButtonHeight = 34;

// The waiting card: L copies the sign-in link while one is known.
class WaitingCard : public QWidget {
 public:
  explicit WaitingCard(std::function<void()> copy) : copy_(std::move(copy)) {
    setObjectName(u"account-strip-waiting"_s);
    setFocusPolicy(Qt::StrongFocus);
  }

 protected:
  // Only a bare L counts, so Ctrl+L and Shift+L pass on. Keys not taken here go to QWidget, which
  // by default leaves them to the parent.
  void keyPressEvent(QKeyEvent* event) override {
    if (copy_ && event->key() == Qt::Key_L && event->modifiers() == Qt::NoModifier) {
      copy_();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> copy_;
};

// The button starts without a parent; the layout it is added to gives it one.
QPushButton* compactButton(const QString& kind, const QString& text, const QString& name) {
  auto* button = new QPushButton(text);
  button->setObjectName(name);
  button->setProperty("buttonKind", kind);
  button->setFixedHeight(kCompactButtonHeight);
  return button;
}

}  // namespace

// reauthWaiting changes only the exchanging text. Submitting speaks of the deletion whatever the
// flag says, and resolving shares the browser text.
QString waitingCardText(SignInPhase phase, bool reauthWaiting) {
  switch (phase) {
    case SignInPhase::submitting: return u"Requesting deletion..."_s;
    case SignInPhase::exchanging: return reauthWaiting ? u"Confirming it's you..."_s : u"Signing you in..."_s;
    case SignInPhase::resolving:
    case SignInPhase::browserWait: break;
  }
  return u"Waiting for your browser..."_s;
}

// Submitting is tested first because the flag no longer matters then; waiting disables the button
// in the same phase.
QString waitingCancelTooltip(SignInPhase phase, bool reauthWaiting) {
  if (phase == SignInPhase::submitting) return u"Can't cancel now - the request is on its way"_s;
  return reauthWaiting ? u"Cancel - nothing is deleted"_s : u"Cancel sign-in"_s;
}

QWidget* AccountStrip::card(QWidget* content) {
  auto* outer = new QWidget;
  auto* row = new QHBoxLayout(outer);
  row->setContentsMargins(16, 12, 16, 12);
  content->setMaximumWidth(kAccountStripCardMaxWidth);
  content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Centred, as wide as it may be.
  row->addStretch(1);
  // The factor 1000 against 1 on each side gives the content nearly all the width until it reaches
  // its maximum of 440; the rest goes to the two stretches. In a strip 640 wide the margins leave
  // 608, so the card gets 440 and each side 84.
  row->addWidget(content, 1000, Qt::AlignVCenter);
  row->addStretch(1);
  return outer;
}

QWidget* AccountStrip::waiting() {
  // Only the browserWait phase offers the link. In the other phases the address is empty even if
  // the attempt still has one, which removes the button and turns off L.
  const std::optional<QString> address =
      inputs_.phase == SignInPhase::browserWait && inputs_.attempt ? inputs_.attempt->browserUrl() : std::nullopt;
  QPointer<AccountStrip> self(this);
  // One function serves both the L key and the copy button. It holds its own copy of the address,
  // so it does not depend on the attempt still being there.
  std::function<void()> copy;
  if (address)
    copy = [self, link = *address] {
      if (self) self->copySignInLink(link);
    };
  auto* body = new WaitingCard(copy);
  waitingCard_ = body;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const ColorScheme& s = themeForPainting(this).scheme;
  auto* status = new QHBoxLayout;
  status->setSpacing(10);
  status->addStretch(1);
  status->addWidget(new BusyIndicator(16, 2, s.primary));
  QLabel* text = plainLabel(waitingCardText(inputs_.phase, inputs_.reauthWaiting));
  text->setObjectName(u"account-strip-waiting-text"_s);
  text->setWordWrap(false);
  watchTheme(text,
             [text](const AppTheme& t) { applyTextStyle(text, t.text.bodyMedium.withColor(t.scheme.onSurface)); });
  status->addWidget(text);
  status->addStretch(1);
  column->addLayout(status);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  const bool submitting = inputs_.phase == SignInPhase::submitting;
  cancelButton_ = compactButton(u"outlined"_s, withKeyHint(u"Cancel"_s, u"Esc"_s), u"account-strip-cancel"_s);
  cancelButton_->setIcon(stripGlyphIcon(StripGlyph::close, 16, s.primary, devicePixelRatioF()));
  cancelButton_->setEnabled(!submitting);
  setShortcutTooltip(cancelButton_, {.message = waitingCancelTooltip(inputs_.phase, inputs_.reauthWaiting),
                                     .shortcut = submitting ? QString() : u"Esc"_s});
  QObject::connect(cancelButton_, &QPushButton::clicked, cancelButton_, [cancel = inputs_.onCancelSignIn] {
    if (cancel) cancel();
  });
  // Beside the copy button Cancel stretches over the remaining width; alone it keeps its natural
  // width and is centred.
  if (address) {
    buttons->addWidget(cancelButton_, 1);
    copyLinkButton_ = compactButton(u"outlined"_s, QString(), u"account-strip-copy-link"_s);
    copyLinkButton_->setFixedWidth(kCompactButtonHeight);
    copyLinkButton_->setIcon(stripGlyphIcon(StripGlyph::link, 18, s.primary, devicePixelRatioF()));
    copyLinkButton_->setAccessibleName(u"Copy sign-in link"_s);
    setShortcutTooltip(copyLinkButton_, {.message = u"Copy sign-in link"_s, .shortcut = u"L"_s});
    QObject::connect(copyLinkButton_, &QPushButton::clicked, copyLinkButton_, copy);
    buttons->addWidget(copyLinkButton_);
  } else {
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addStretch(1);
  }
  column->addLayout(buttons);
  // The card is not in the strip yet and cannot usefully take the focus, so this waits until
  // rebuild has placed it. If the card is gone or hidden by then, nothing happens.
  QMetaObject::invokeMethod(
      body,
      [card = QPointer<QWidget>(body)] {
        if (card && card->isVisible()) card->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
  return card(body);
}

// The clipboard is filled before the message bar is looked up, so the link is copied even where no
// message can be shown.
void AccountStrip::copySignInLink(const QString& address) {
  QGuiApplication::clipboard()->setText(address);
  MessageBarHost* host = MessageBarHost::of(this);
  if (!host) return;
  host->removeCurrentMessage();
  host->showMessage(QString::fromUtf16(kSignInLinkCopied), std::chrono::seconds(4));
}

QWidget* AccountStrip::emailCode() {
  // The card gets a raw pointer to the controller, so the controller is made first and must
  // outlive the card. rebuild has already moved the previous one out, so this assignment does not
  // destroy a controller still in use by a retired card.
  codeController_ = std::make_unique<EmailCodeCardController>();
  auto* body = new QWidget;
  body->setObjectName(u"account-strip-code"_s);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QPointer<AccountStrip> self(this);
  codeCard_ = new EmailCodeCard(codeController_.get(), EmailCodeCardInputs{.email = inputs_.pendingEmailCode->address},
                                [self](const QString& code) {
                                  if (!self) return;
                                  // A copy: the call may hand the strip new inputs.
                                  const auto verify = self->inputs_.onVerifyCode;
                                  if (verify) verify(code);
                                });
  column->addWidget(codeCard_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  codeCancelButton_ = compactButton(u"outlined"_s, u"Cancel"_s, u"account-strip-code-cancel"_s);
  setShortcutTooltip(codeCancelButton_, {.message = u"Cancel sign-in"_s, .shortcut = u"Esc"_s});
  QObject::connect(codeCancelButton_, &QPushButton::clicked, codeCancelButton_, [self] {
    if (!self) return;
    // Read at the click and not captured when the button is built, because this form stays up
    // through many setInputs calls while its key holds only the address. The local copy survives
    // if the call replaces the inputs.
    const auto cancel = self->inputs_.onCancelEmailCode;
    if (cancel) cancel();
  });
  resendButton_ = compactButton(u"outlined"_s, u"Resend code"_s, u"account-strip-resend"_s);
  QObject::connect(resendButton_, &QPushButton::clicked, resendButton_, [self] {
    if (!self) return;
    const auto resend = self->inputs_.onResendCode;
    if (resend) resend();
  });
  submitButton_ = compactButton(u"filled"_s, u"Submit"_s, u"account-strip-submit"_s);
  setShortcutTooltip(submitButton_, {.message = u"Submit code"_s, .shortcut = u"Enter"_s});
  // The layout sits on the button itself, so the spinner appears in the middle of its face, where
  // the text is otherwise.
  auto* spinnerFill = new QHBoxLayout(submitButton_);
  spinnerFill->setContentsMargins(0, 0, 0, 0);
  auto* spinner = new BusyIndicator(16, 2, themeForPainting(this).scheme.onPrimary);
  spinner->setObjectName(u"account-strip-submit-spinner"_s);
  spinnerFill->addWidget(spinner, 0, Qt::AlignCenter);
  // Goes through the controller because the typed code lives in the card; the strip has no copy to
  // pass to onVerifyCode.
  QObject::connect(submitButton_, &QPushButton::clicked, submitButton_, [self] {
    if (self && self->codeController_) self->codeController_->submit();
  });
  buttons->addStretch(1);
  buttons->addWidget(codeCancelButton_);
  buttons->addWidget(resendButton_);
  buttons->addWidget(submitButton_);
  column->addLayout(buttons);
  return card(body);
}

// Updates the standing views in place, so a typed code and the focus survive new inputs. The
// buttons are built together with the card, so the test for the card stands for them too.
void AccountStrip::refreshCodeCard() {
  if (!codeCard_ || !inputs_.pendingEmailCode) return;
  // While a code is pending, waiting does not bring up the waiting card; it means the run is in
  // progress, and the three buttons are disabled.
  const bool busy = inputs_.waiting;
  codeCard_->setInputs(EmailCodeCardInputs{.email = inputs_.pendingEmailCode->address,
                                           .busy = busy,
                                           .error = inputs_.signInError,
                                           .errorDetails = inputs_.signInErrorDetails});
  codeCancelButton_->setEnabled(!busy);
  resendButton_->setEnabled(!busy && inputs_.resendReady);
  submitButton_->setEnabled(!busy);
  // The text makes way for the spinner and returns when the busy state ends.
  submitButton_->setText(busy ? QString() : u"Submit"_s);
  if (auto* spinner = submitButton_->findChild<BusyIndicator*>()) spinner->setVisible(busy);
}

}  // namespace qv::detail
