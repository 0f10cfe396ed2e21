/*
 * Runs the invite dialog through up to three steps shown in one host widget: a form for names and
 * the choice of sign-in, an email address, and the code sent to it. Typed text, errors and busy
 * flags are kept in the dialog rather than in the views, so a step can be torn down and rebuilt
 * from them; refresh() carries them to the views on show. Sending and verifying are coroutines
 * that set a busy flag, wait, and go on only if the dialog still exists. The dialog closes with
 * the names and, when one was picked on the form, a provider that the caller has to act on.
 */
#include "screens/band_hub/invite_sign_in_dialog.h"

#include "auth/auth_service.h"
#include "core/background_task.h"
#include "core/errors.h"
#include "screens/band_hub/account_strip_glyphs.h"
#include "ui/dialog_text.h"
#include "ui/email_code_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/sign_in_provider_tiles.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

constexpr int kFieldGap = 12;

// A field with its label above and its message under it.
struct LabelledField {
  QWidget* box;
  QLineEdit* field;
  QLabel* error;
};

// The three widgets returned belong together: the error label lives in the box and starts out
// hidden, and showError() fills it later. The label text doubles as the accessible name of the
// field.
LabelledField labelledField(const QString& label, const QString& text, const QString& name,
                            std::function<void()> onSubmit, std::function<void(const QString&)> onEdited) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(plainLabel(label));
  auto* field = new SubmitLineEdit(name + u" submit"_s, std::move(onSubmit));
  field->setObjectName(name);
  field->setAccessibleName(label);
  field->setText(text);
  // textEdited fires for the user's typing and not for setText(), so filling in the stored text
  // never reaches `onEdited`.
  QObject::connect(field, &QLineEdit::textEdited, box, std::move(onEdited));
  column->addWidget(new TextEntryShortcutGuard(field, false));
  QLabel* error = plainLabel(QString());
  error->setObjectName(name + u"-error"_s);
  error->setWordWrap(true);
  error->hide();
  watchTheme(error, [error](const AppTheme& theme) {
    applyTextStyle(error, theme.text.bodySmall.withColor(theme.scheme.error));
  });
  column->addWidget(error);
  return {box, field, error};
}

void showError(QLabel* label, const std::optional<QString>& error) {
  // Labels of steps not on show are null, which lets refresh() pass all of them without asking
  // which step is up.
  if (!label) return;
  label->setText(error.value_or(QString()));
  label->setVisible(error.has_value());
}

QWidget* spinner(QWidget* context) {
  const AppTheme& theme = themeForPainting(context);
  return new BusyIndicator(16, 2, theme.scheme.onPrimary);
}

}  // namespace

InviteSignInDialog::InviteSignInDialog(InviteSignInDialogInputs inputs, DialogCloser<InviteSignInResult> closer)
    : QvDialog([&] {
        // The base class is initialised before `inputs_`, so this reads the parameter, which has
        // not been moved from yet.
        QvDialogSpec first;
        first.title = inputs.title;
        first.confirmKey = inputs.signedIn && !inputs.askBandName && !inputs.askDisplayName
                               ? DialogConfirmKey::enter
                               : DialogConfirmKey::ctrlEnter;
        return first;
      }()),
      inputs_(std::move(inputs)),
      closer_(std::move(closer)),
      bandNameText_(inputs_.initialBandName),
      displayNameText_(inputs_.initialDisplayName),
      googleFocus_(new FocusNode(this)) {
  setObjectName(u"invite-sign-in-dialog"_s);
  googleFocus_->setObjectName(u"invite sign-in Google"_s);
  stepHost_ = new QWidget;
  stepHost_->setObjectName(u"invite-sign-in-step"_s);
  auto* fill = new QVBoxLayout(stepHost_);
  fill->setContentsMargins(0, 0, 0, 0);
  enterStep(InviteSignInStep::form);
}

// The code card detaches from its controller as it goes, so it goes first.
InviteSignInDialog::~InviteSignInDialog() { delete codeCard_; }

// A name that was asked for is returned trimmed; one that was not asked for goes back exactly as
// it was given.
QString InviteSignInDialog::bandName() const {
  return inputs_.askBandName ? bandNameText_.trimmed() : inputs_.initialBandName;
}

QString InviteSignInDialog::displayName() const {
  return inputs_.askDisplayName ? displayNameText_.trimmed() : inputs_.initialDisplayName;
}

// Also used to rebuild the step already on show, as onBodyOverflowChanged() does for the form.
void InviteSignInDialog::enterStep(InviteSignInStep step) {
  // The old step's views may be inside their own click (a tile, Back): they
  // go on a later turn, the code card before the controller it detaches from.
  const bool first = stepView_ == nullptr;
  if (stepView_) {
    if (codeCard_ && codeController_) {
      // The connection holds the controller until the card has gone. destroyed() is emitted from
      // the QObject destructor, after the card's own destructor has run, so the controller is
      // still there while the card detaches.
      std::shared_ptr<EmailCodeCardController> keep(std::move(codeController_));
      QObject::connect(codeCard_, &QObject::destroyed, [keep] {});
    }
    retireWidget(stepView_);
    stepView_ = nullptr;
  }
  step_ = step;
  // The pointers into the old step are cleared before the new one is built. Each step sets only
  // its own, and refresh() must not reach views that are on their way out.
  bandNameField_ = nullptr;
  displayNameField_ = nullptr;
  bandNameErrorLabel_ = nullptr;
  displayNameErrorLabel_ = nullptr;
  tiles_ = nullptr;
  emailField_ = nullptr;
  emailErrorLabel_ = nullptr;
  emailDetailsHost_ = nullptr;
  codeCard_ = nullptr;
  QWidget* content = nullptr;
  switch (step) {
    case InviteSignInStep::form: content = buildForm(); break;
    case InviteSignInStep::email: content = buildEmail(); break;
    case InviteSignInStep::code: content = buildCode(); break;
  }
  stepView_ = content;
  stepHost_->layout()->addWidget(content);
  // The host is handed over as content the first time; from then on steps change inside it, and
  // the spec carries no content.
  setSpec(specFor(first ? stepHost_ : nullptr));
  refresh();
  QPointer<InviteSignInDialog> self(this);
  // Focus is set on a later turn of the event loop, after the new step is in place. The step is
  // looked up again then, as it may have changed in the meantime.
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        if (self->step_ == InviteSignInStep::form) self->focusFormStart();
        if (self->step_ == InviteSignInStep::email && self->emailField_) self->emailField_->setFocus();
      },
      Qt::QueuedConnection);
}

// `second` may be null. In the wide layout a stretch then takes its half, so a lone field keeps
// the width it would have beside another.
QWidget* InviteSignInDialog::wideOrColumn(QWidget* first, QWidget* second) {
  auto* box = new QWidget;
  if (expanded_) {
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kFieldGap);
    row->addWidget(first, 1, Qt::AlignTop);
    if (second)
      row->addWidget(second, 1, Qt::AlignTop);
    else
      row->addStretch(1);
  } else {
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFieldGap);
    column->addWidget(first);
    if (second) column->addWidget(second);
  }
  return box;
}

// The fields start from the stored texts, so a rebuild in the wide layout loses nothing that was
// typed.
QWidget* InviteSignInDialog::buildForm() {
  auto* content = new QWidget;
  content->setObjectName(u"invite-sign-in-form"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  QWidget* bandBox = nullptr;
  QWidget* nameBox = nullptr;
  if (inputs_.askBandName) {
    LabelledField band = labelledField(
        u"Band name"_s, bandNameText_, u"invite-band-name"_s,
        [this] {
          // Enter in the band name goes to the name field while that is still blank. Otherwise it
          // acts like Enter in the last field: it finishes for a signed-in user and leads to the
          // provider tiles for others.
          if (inputs_.askDisplayName && displayNameText_.trimmed().isEmpty() && displayNameField_) {
            displayNameField_->setFocus(Qt::OtherFocusReason);
          } else if (inputs_.signedIn) {
            continueWithNames();
          } else {
            advanceToProviders();
          }
        },
        [this](const QString& text) {
          bandNameText_ = text;
          // The first edit after a failed check removes the message; further typing needs no
          // refresh.
          if (bandNameError_) {
            bandNameError_.reset();
            refresh();
          }
        });
    bandBox = band.box;
    bandNameField_ = band.field;
    bandNameErrorLabel_ = band.error;
  }
  if (inputs_.askDisplayName) {
    LabelledField name = labelledField(
        u"Your name in the band"_s, displayNameText_, u"invite-display-name"_s,
        [this] {
          if (inputs_.signedIn)
            continueWithNames();
          else
            advanceToProviders();
        },
        [this](const QString& text) {
          displayNameText_ = text;
          if (displayNameError_) {
            displayNameError_.reset();
            refresh();
          }
        });
    nameBox = name.box;
    displayNameField_ = name.field;
    displayNameErrorLabel_ = name.error;
  }
  // The first argument must not be null, so a name field without a band field moves into first
  // place.
  if (bandBox || nameBox) column->addWidget(bandBox ? wideOrColumn(bandBox, nameBox) : wideOrColumn(nameBox, nullptr));
  // A signed-in user gets no tiles and uses the Continue button that specFor() adds instead.
  if (!inputs_.signedIn) {
    QLabel* heading = plainLabel(u"Sign in to continue"_s);
    heading->setObjectName(u"invite-sign-in-heading"_s);
    heading->setWordWrap(false);
    watchTheme(heading, [heading](const AppTheme& theme) {
      applyTextStyle(heading, theme.text.bodySmall.withColor(theme.scheme.onSurfaceVariant));
    });
    SignInProviderTilesOptions tiles;
    tiles.heading = heading;
    tiles.sideBySide = expanded_;
    tiles.googleFocusNode = googleFocus_;
    tiles.googleKey = u"invite-sign-in-google"_s;
    tiles.appleKey = u"invite-sign-in-apple"_s;
    tiles.emailKey = u"invite-sign-in-email"_s;
    tiles.onGoogle = [this] { chooseProvider(SignInProvider::google); };
    tiles.onApple = [this] { chooseProvider(SignInProvider::apple); };
    tiles.onEmail = [this] { chooseProvider(SignInProvider::email); };
    tiles_ = new SignInProviderTiles(std::move(tiles));
    column->addWidget(tiles_);
  }
  return content;
}

QWidget* InviteSignInDialog::buildEmail() {
  auto* content = new QWidget;
  content->setObjectName(u"invite-sign-in-email-step"_s);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  QLabel* intro = plainLabel(u"We'll email you a sign-in code. No password needed."_s);
  intro->setWordWrap(true);
  watchTheme(intro, [intro](const AppTheme& theme) { applyTextStyle(intro, dialogBodyStyle(theme.scheme)); });
  column->addWidget(intro);
  LabelledField email = labelledField(
      u"Email"_s, emailText_, u"invite-email"_s,
      [this] {
        // Enter in the field can come while a send is under way, as the field is then read-only
        // but not disabled.
        if (!sending_) runDetached(this, u"invite sign-in send"_s, sendCode());
      },
      [this](const QString& text) { emailText_ = text; });
  email.field->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  emailField_ = email.field;
  emailErrorLabel_ = email.error;
  column->addWidget(email.box);
  // Starts empty; refresh() fills it with the error details, if there are some, and empties it
  // again.
  auto* details = new QWidget;
  details->setLayout(new QVBoxLayout);
  details->layout()->setContentsMargins(0, 0, 0, 0);
  emailDetailsHost_ = details;
  column->addWidget(details);
  return content;
}

QWidget* InviteSignInDialog::buildCode() {
  // Each visit to this step gets a controller of its own. The card receives a bare pointer to it,
  // so the controller has to outlive the card; enterStep() and the destructor see to that.
  codeController_ = std::make_unique<EmailCodeCardController>();
  EmailCodeCardInputs card;
  card.email = sentTo_.value_or(QString());
  codeCard_ = new EmailCodeCard(codeController_.get(), card, [this](const QString& code) {
    runDetached(this, u"invite sign-in verify"_s, submitCode(code));
  });
  codeCard_->setObjectName(u"invite-sign-in-code-card"_s);
  return codeCard_;
}

// Describes title, buttons and width for the current step from the current flags. Nothing here
// updates by itself, so a change of flags shows only after another setSpec(), which refresh()
// makes for the email and code steps.
QvDialogSpec InviteSignInDialog::specFor(QWidget* content) {
  QvDialogSpec spec;
  spec.title = inputs_.title;
  spec.content = content;
  spec.titleSize = QvDialogTitleSize::standard;
  // Plain Enter confirms only when the form has no field to fill and no sign-in to choose; in the
  // other cases Enter belongs to the fields and tiles.
  spec.confirmKey = inputs_.signedIn && !inputs_.askBandName && !inputs_.askDisplayName ? DialogConfirmKey::enter
                                                                                        : DialogConfirmKey::ctrlEnter;
  if (expanded_) {
    spec.width = QvDialogWidth::inviteWide;
    spec.maxWidth = kInviteSignInWideWidth;
    spec.insetPadding = QMarginsF(20, 24, 20, 24);
  } else {
    spec.width = QvDialogWidth::form;
  }
  // The handlers stored in the spec hold a guarded pointer and do nothing once the dialog is gone.
  QPointer<InviteSignInDialog> self(this);
  switch (step_) {
    case InviteSignInStep::form:
      spec.onCancel = [self] {
        if (self) self->closer_.dismiss();
      };
      // Without a signed-in user the form has no confirm action, as choosing a tile is what moves
      // on.
      if (inputs_.signedIn) {
        spec.confirmLabel = u"Continue"_s;
        spec.onConfirm = [self] {
          if (self) self->continueWithNames();
        };
      }
      // Overflow matters only in the narrow layout, where it can lead to the wide one.
      if (!expanded_) {
        spec.onOverflowChanged = [self](bool overflowing) {
          if (self) self->onBodyOverflowChanged(overflowing);
        };
      }
      break;
    case InviteSignInStep::email:
    case InviteSignInStep::code: {
      // Each step waits on its own flag: the email step on the sending, the code step on the
      // verification.
      const bool busy = step_ == InviteSignInStep::email ? sending_ : verifying_;
      spec.cancelLabel = u"Back"_s;
      spec.cancelTooltip = u"Back"_s;
      spec.canCancel = !busy;
      if (!busy)
        spec.onCancel = [self] {
          if (self) self->back();
        };
      spec.confirmLabel = step_ == InviteSignInStep::email ? u"Send code"_s : u"Submit"_s;
      // While busy the spinner takes the button's place and no confirm action is set, so the
      // request cannot be started twice from here.
      if (busy) {
        spec.confirmChild = spinner(this);
      } else if (step_ == InviteSignInStep::email) {
        spec.onConfirm = [self] {
          if (self) runDetached(self, u"invite sign-in send"_s, self->sendCode());
        };
      } else {
        spec.onConfirm = [self] {
          // The request goes through the card's controller, because submitCode() gets the code
          // from the card's callback.
          if (self && self->codeController_) self->codeController_->submit();
        };
      }
      if (step_ == InviteSignInStep::code) {
        DialogSecondaryAction resendAction;
        resendAction.label = u"Resend code"_s;
        resendAction.icon = stripGlyphIcon(StripGlyph::refresh, 18, themeForPainting(this).scheme.primary, 1);
        // Without an action the button stays listed but has nothing to run: during the wait after
        // a send, during a resend, and while a code is being verified.
        if (!verifying_ && resendReady_)
          resendAction.onPressed = [self] {
            if (self) runDetached(self, u"invite sign-in resend"_s, self->resend());
          };
        spec.secondaryAction = resendAction;
      }
      break;
    }
  }
  return spec;
}

void InviteSignInDialog::refresh() {
  showError(bandNameErrorLabel_, bandNameError_);
  showError(displayNameErrorLabel_, displayNameError_);
  showError(emailErrorLabel_, emailError_);
  if (emailField_) emailField_->setReadOnly(sending_);
  if (emailDetailsHost_) {
    QLayout* fill = emailDetailsHost_->layout();
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are deleted. The loop ends when the layout is empty and null comes back.
    while (QLayoutItem* item = fill->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    if (emailError_ && emailErrorDetails_) fill->addWidget(new ErrorDetailsExpander(*emailErrorDetails_, true));
  }
  if (codeCard_) {
    EmailCodeCardInputs card;
    card.email = sentTo_.value_or(QString());
    card.busy = verifying_;
    card.error = codeError_;
    card.errorDetails = codeErrorDetails_;
    codeCard_->setInputs(card);
  }
  // The form's buttons depend on none of the values refreshed here, so its spec is left as
  // enterStep() set it.
  if (step_ != InviteSignInStep::form) setSpec(specFor(nullptr));
}

// Checks both fields at once, so both messages can show together, and puts the focus in the first
// one that fails. A band name of blanks trims to nothing and is refused; a field that is not asked
// for counts as valid.
bool InviteSignInDialog::validateFields() {
  const bool bandValid = !inputs_.askBandName || !bandNameText_.trimmed().isEmpty();
  const bool nameValid = !inputs_.askDisplayName || !displayNameText_.trimmed().isEmpty();
  bandNameError_ = bandValid ? std::nullopt : std::optional<QString>(u"Enter a band name"_s);
  displayNameError_ = nameValid ? std::nullopt : std::optional<QString>(u"Enter your name"_s);
  refresh();
  if (!bandValid && bandNameField_)
    bandNameField_->setFocus(Qt::OtherFocusReason);
  else if (!nameValid && displayNameField_)
    displayNameField_->setFocus(Qt::OtherFocusReason);
  return bandValid && nameValid;
}

// No provider means there is no sign-in left for the caller to start: the user was signed in
// already or has just been verified by code.
void InviteSignInDialog::closeWith(std::optional<SignInProvider> provider) {
  closer_.close(InviteSignInResult{.bandName = bandName(), .chosenProvider = provider, .displayName = displayName()});
}

void InviteSignInDialog::continueWithNames() {
  if (validateFields()) closeWith(std::nullopt);
}

void InviteSignInDialog::advanceToProviders() {
  // Only moves the focus to the tiles; the user still has to pick a provider.
  if (validateFields()) focusTile();
}

void InviteSignInDialog::chooseProvider(SignInProvider provider) {
  // The names are checked before the form is left, so the email path can close from the code step
  // without checking them again.
  if (!validateFields()) return;
  if (provider == SignInProvider::email) {
    enterStep(InviteSignInStep::email);
    return;
  }
  closeWith(provider);
}

// The first blank field that was asked for gets the focus. With both texts filled in, a signed-in
// user lands in the name field if it is asked for, and others land on the Google tile.
void InviteSignInDialog::focusFormStart() {
  const bool bandEmpty = inputs_.askBandName && bandNameText_.trimmed().isEmpty();
  const bool nameEmpty = inputs_.askDisplayName && displayNameText_.trimmed().isEmpty();
  if (bandEmpty && bandNameField_) {
    bandNameField_->setFocus(Qt::OtherFocusReason);
  } else if (inputs_.askDisplayName && (nameEmpty || inputs_.signedIn) && displayNameField_) {
    displayNameField_->setFocus(Qt::OtherFocusReason);
  } else if (!bandEmpty && !nameEmpty) {
    focusTile();
  }
}

void InviteSignInDialog::focusTile() { googleFocus_->requestFocus(); }

QCoro::Task<> InviteSignInDialog::sendCode() {
  if (sending_) co_return;
  const QString address = emailText_.trimmed();
  // A refused address ends the attempt here, before the busy flag is set, and nothing is sent.
  if (const std::optional<QString> refused = validateEmailAddress(address)) {
    emailError_ = refused;
    emailErrorDetails_.reset();
    refresh();
    co_return;
  }
  // The dialog may be destroyed during the wait below, so members may be touched afterwards only
  // once this pointer has been checked.
  QPointer<InviteSignInDialog> self(this);
  sending_ = true;
  emailError_.reset();
  emailErrorDetails_.reset();
  refresh();
  // The exception is kept rather than handled in the catch block, so that one check of `self`
  // covers both outcomes before any member is used.
  std::exception_ptr failure;
  try {
    co_await inputs_.sendCode(address);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  sending_ = false;
  if (!failure) {
    // Set only after a successful send. It is the address that the code step verifies against, and
    // it also tells back() that a code is out.
    sentTo_ = address;
    codeError_.reset();
    codeErrorDetails_.reset();
    enterStep(InviteSignInStep::code);
    // Comes after the step change, so the Resend button of the new step starts out waiting.
    armResendTimer();
    co_return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const AuthException& refused) {
    emailError_ = refused.message();
    emailErrorDetails_ = withoutAddress(refused.detail(), address);
  } catch (...) {
    // An error of another kind gets this general text and no details; those were cleared before
    // the send.
    emailError_ = u"Couldn't send the code. Try again."_s;
  }
  refresh();
}

void InviteSignInDialog::armResendTimer() {
  // Lets go of the timer before, so that a wait started earlier cannot enable the button too soon.
  resendTimer_.reset();
  QPointer<InviteSignInDialog> self(this);
  // The inputs may bring timers of their own; without them the system's are used.
  OneShotTimers& timers = inputs_.timers ? *inputs_.timers : systemTimers();
  resendTimer_ = timers.start(inputs_.resendWait, [self] {
    if (!self) return;
    self->resendReady_ = true;
    self->refresh();
  });
  resendReady_ = false;
  refresh();
}

QCoro::Task<> InviteSignInDialog::resend() {
  if (!sentTo_ || !resendReady_) co_return;
  QPointer<InviteSignInDialog> self(this);
  // Blocks a second resend while this one is under way. On success armResendTimer() starts a new
  // wait; on failure the button comes back at once, so the user can retry without waiting.
  resendReady_ = false;
  refresh();
  std::exception_ptr failure;
  try {
    co_await inputs_.sendCode(*sentTo_);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (!failure) {
    codeError_.reset();
    codeErrorDetails_.reset();
    armResendTimer();
    co_return;
  }
  resendReady_ = true;
  try {
    std::rethrow_exception(failure);
  } catch (const AuthException& refused) {
    codeError_ = refused.message();
    codeErrorDetails_ = withoutAddress(refused.detail(), *sentTo_);
  } catch (...) {
    codeError_ = QString::fromUtf16(kResendFailed);
    codeErrorDetails_.reset();
  }
  refresh();
}

// The code is taken by value: a coroutine keeps its parameters in its frame, so the text outlives
// the callback that passed it by reference.
QCoro::Task<> InviteSignInDialog::submitCode(QString code) {
  if (verifying_ || !sentTo_) co_return;
  QPointer<InviteSignInDialog> self(this);
  verifying_ = true;
  codeError_.reset();
  codeErrorDetails_.reset();
  refresh();
  const EmailCodeVerdict verdict = co_await inputs_.verifyCode(*sentTo_, code);
  if (!self) co_return;
  if (verdict.success) {
    // `verifying_` stays true on this path, so a further submit is turned away while the dialog
    // closes.
    closeWith(std::nullopt);
    co_return;
  }
  verifying_ = false;
  // A refusal without a message of its own gets the general text. The step stays as it is, ready
  // for another try.
  codeError_ = verdict.error.value_or(u"That code didn't work. Try again."_s);
  codeErrorDetails_ = verdict.errorDetails;
  refresh();
}

// The way back depends on whether a code was sent. Before that, email leads to the form; after
// form, email, code and Back to email, the next Back closes the dialog instead.
void InviteSignInDialog::back() {
  switch (step_) {
    case InviteSignInStep::code:
      // The wait belongs to the code step being left; a new send starts another one.
      resendTimer_.reset();
      codeError_.reset();
      codeErrorDetails_.reset();
      enterStep(InviteSignInStep::email);
      return;
    case InviteSignInStep::email:
      if (!sentTo_) {
        enterStep(InviteSignInStep::form);
        return;
      }
      closer_.dismiss();
      return;
    case InviteSignInStep::form: closer_.dismiss(); return;
  }
}

void InviteSignInDialog::onBodyOverflowChanged(bool overflowing) {
  // Widening happens at most once, and nothing here turns it back, so the layout cannot flip to
  // and fro when the wide form no longer overflows.
  if (expanded_ || !overflowing || step_ != InviteSignInStep::form) return;
  // In a window too narrow for the wide layout the form stays in one column.
  if (!window() || window()->width() < kInviteSignInWideWindow) return;
  expanded_ = true;
  enterStep(InviteSignInStep::form);
}

QCoro::Task<std::optional<InviteSignInResult>> showInviteSignInDialog(QWidget* context,
                                                                      InviteSignInDialogInputs inputs) {
  DialogRouteOptions options;
  // A click beside the dialog does not close it, so half-typed names or a pending code are not
  // lost by accident.
  options.barrierDismissible = false;
  std::function<QWidget*(DialogCloser<InviteSignInResult>)> build =
      [inputs = std::move(inputs)](DialogCloser<InviteSignInResult> closer) -> QWidget* {
    // The inputs are copied, not moved: the captured value is const inside this lambda.
    return new InviteSignInDialog(inputs, std::move(closer));
  };
  QCoro::Task<std::optional<InviteSignInResult>> shown =
      showDialogRoute<InviteSignInResult>(context, std::move(build), std::move(options));
  std::optional<InviteSignInResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace qv::detail
