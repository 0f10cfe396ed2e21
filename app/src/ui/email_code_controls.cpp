/*
 * Carries a sign-in by e-mail from the address to the code. The dialog checks the address, runs
 * the host's send callback in a coroutine and closes with the address only once that succeeds; a
 * failure leaves it open with an error. The card reduces its field to six digits and hands a
 * complete code to the host, which answers through setInputs with a busy flag and an error. In
 * both, the busy state makes the field read-only and blocks another submit. The card's own error
 * hides the host's until a complete code is submitted.
 */
#include "ui/email_code_controls.h"

#include "auth/auth_service.h"
#include "core/background_task.h"
#include "keyboard/action.h"
#include "keyboard/focus_gate.h"
#include "keyboard/intent.h"
#include "ui/dialog_route.h"
#include "ui/dialog_text.h"
#include "ui/foundation/after_first_frame.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/busy_indicator.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

const QString kBadCodeError = u"Enter the 6-digit code."_s;
constexpr int kCodeBusyRingSide = 16;
constexpr qreal kCodeBusyRingStroke = 2;

bool isCompleteEmailCode(const QString& text) {
  if (text.size() != kEmailCodeLength) return false;
  // Compares with '0' to '9' because QChar::isDigit also accepts the digits of other scripts.
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString codeExplanation(const QString& email) {
  return u"We emailed a code to "_s + email + u". Enter it within 10 minutes. Not there? Check your spam folder."_s;
}

// A caption above a field and the error line below it.
struct CaptionedField {
  QLabel* caption;
  QLabel* error;
};

// The column takes the guard, built around the field, not the field itself. The error line starts
// hidden and takes no room until showFieldError gives it text.
CaptionedField addCaptionedField(QVBoxLayout* column, const QString& caption, QLineEdit* field, QWidget* owner) {
  QLabel* label = plainLabel(caption, owner);
  label->setObjectName(u"field-caption"_s);
  column->addWidget(label);
  column->addSpacing(4);
  // Slash, the question mark and the backquote stay text in the field.
  column->addWidget(new TextEntryShortcutGuard(field, false, owner));
  QLabel* error = plainLabel(QString(), owner);
  error->setObjectName(u"field-error"_s);
  error->hide();
  column->addWidget(error);
  watchTheme(owner, [label, error](const AppTheme& theme) {
    applyTextStyle(label, dialogCaptionStyle(theme.scheme));
    applyTextStyle(error, dialogCaptionStyle(theme.scheme).withColor(theme.scheme.error));
  });
  return {label, error};
}

void showFieldError(QLabel* line, const QString& text) {
  line->setText(text);
  line->setVisible(!text.isEmpty());
}

}  // namespace

// "12 34-5678" gives "123456": other characters are dropped and reading stops at the sixth digit.
QString filterEmailCode(const QString& text) {
  QString digits;
  for (QChar c : text) {
    if (c >= u'0' && c <= u'9') digits += c;
    if (digits.size() == kEmailCodeLength) break;
  }
  return digits;
}

void EmailCodeCardController::submit() {
  if (card_) card_->submit();
}

void EmailCodeCardController::attach(EmailCodeCard* card) { card_ = card; }

void EmailCodeCardController::detach(EmailCodeCard* card) {
  if (card_ == card) card_ = nullptr;
}

EmailCodeCard::EmailCodeCard(EmailCodeCardController* controller, EmailCodeCardInputs inputs,
                             std::function<void(const QString&)> onSubmit, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), onSubmit_(std::move(onSubmit)) {
  setObjectName(u"email-code-card"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout;
  header->setContentsMargins(0, 0, 0, 0);
  header->setSpacing(8);
  auto* icon = new IconView(ViewIcon::markEmailRead, 18, std::nullopt, this);
  header->addWidget(icon);
  QLabel* title = plainLabel(u"Check your email"_s, this);
  title->setWordWrap(false);
  header->addWidget(title, 1);
  column->addLayout(header);
  column->addSpacing(6);
  explanation_ = plainLabel(codeExplanation(inputs_.email), this);
  explanation_->setObjectName(u"email-code-explanation"_s);
  column->addWidget(explanation_);
  column->addSpacing(10);

  field_ = new SubmitLineEdit(u"email code submit"_s, [this] { submit(); });
  field_->setObjectName(u"email-code-field"_s);
  field_->setAccessibleName(u"Code"_s);
  field_->setAlignment(Qt::AlignCenter);
  field_->setInputMethodHints(Qt::ImhDigitsOnly);
  error_ = addCaptionedField(column, u"Code"_s, field_, this).error;
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    const QString filtered = filterEmailCode(text);
    // Typed and pasted alike: the field keeps only the first six digits.
    if (filtered != text) {
      // setText emits textChanged again. That nested call finds the text already filtered and does
      // the auto-submit, so this outer call must return or the check would run twice.
      field_->setText(filtered);
      return;
    }
    maybeAutoSubmit();
  });
  watchTheme(this, [this, icon, title](const AppTheme& theme) {
    icon->setColor(theme.scheme.primary);
    applyTextStyle(title, TextStyle{.size = 14, .weight = QFont::DemiBold, .color = theme.scheme.onSurface});
    applyTextStyle(explanation_, dialogBodyStyle(theme.scheme));
    applyTextStyle(field_, TextStyle{.size = 20, .letterSpacing = 6, .color = theme.scheme.onSurface});
  });

  // Ctrl+Enter inside the card submits it before an enclosing dialog sees it.
  ActionScope::on(this).setAction(ConfirmIntent, std::make_shared<CallbackAction>([this] { submit(); }));
  // From here the controller can reach the card, so the field and error line it works on have to
  // exist already.
  setController(controller);
  refresh();
  claimKeyboard(false);
}

// Runs before the QObject base clears guarded pointers, so the controller still finds this card
// and lets go of it. The card holds the controller by plain pointer: it must outlive the card, or
// be replaced through setController first.
EmailCodeCard::~EmailCodeCard() {
  if (controller_) controller_->detach(this);
}

void EmailCodeCard::setController(EmailCodeCardController* controller) {
  if (controller == controller_) return;
  if (controller_) controller_->detach(this);
  controller_ = controller;
  if (controller_) controller_->attach(this);
}

void EmailCodeCard::setInputs(EmailCodeCardInputs inputs) {
  // Both comparisons need the old inputs, so they come before the move. An error equal to the one
  // already held is not new, but the end of busy still brings the focus back, then without
  // selecting the code. The local error is not touched here.
  const bool busyEnded = inputs_.busy && !inputs.busy;
  const bool newError = inputs.error && inputs.error != inputs_.error;
  inputs_ = std::move(inputs);
  explanation_->setText(codeExplanation(inputs_.email));
  refresh();
  if (busyEnded || newError) claimKeyboard(newError);
}

void EmailCodeCard::submit() {
  if (inputs_.busy) return;
  const QString code = field_->text().trimmed();
  if (!isCompleteEmailCode(code)) {
    localError_ = kBadCodeError;
    refresh();
    return;
  }
  // Cleared and redrawn before the callback, so whatever the host sets through setInputs during
  // the call is shown and not hidden by an old local error.
  localError_.reset();
  refresh();
  runGuarded(u"email code submit"_s, [this, code] {
    if (onSubmit_) onSubmit_(code);
  });
}

// Runs on each accepted change of the text. Once 123456 has gone out, deleting the 6 and typing it
// again sends nothing, while 123457 is sent. An explicit submit skips this check, so the same code
// can be tried again.
void EmailCodeCard::maybeAutoSubmit() {
  if (inputs_.busy) return;
  const QString code = field_->text().trimmed();
  if (!isCompleteEmailCode(code) || code == lastAutoSubmitted_) return;
  // Remembered before submitting, so a text change caused by the callback cannot send the same
  // code again.
  lastAutoSubmitted_ = code;
  submit();
}

QString EmailCodeCard::shownError() const {
  if (localError_) return *localError_;
  return inputs_.error.value_or(QString());
}

void EmailCodeCard::refresh() {
  field_->setReadOnly(inputs_.busy);
  showFieldError(error_, shownError());
  // Details need a host error beside them, and a local error hides both.
  const bool wantsDetails = !localError_ && inputs_.error && inputs_.errorDetails;
  const std::optional<QString> details = wantsDetails ? inputs_.errorDetails : std::nullopt;
  // With the same text the expander is kept, so an unrelated refresh does not destroy the widget
  // and its state.
  if (details == shownDetails_) return;
  // Deleting the widget also takes it out of the layout. The pointer is cleared because
  // detailsExpander hands it out.
  delete details_;
  details_ = nullptr;
  shownDetails_ = details;
  if (details) {
    details_ = new ErrorDetailsExpander(*details, true, this);
    layout()->addWidget(details_);
  }
}

void EmailCodeCard::claimKeyboard(bool selectCode) {
  afterFirstFrame(this, [this, selectCode] {
    // Tested when the callback runs, not when it is queued: a card hidden by then must not take
    // the focus from what is on screen.
    if (!isVisible()) return;
    requestFocus(field_);
    if (selectCode) field_->selectAll();
  });
  update();
}

std::optional<QString> validateEmailAddress(const QString& trimmed) {
  if (trimmed.isEmpty()) return u"Enter an email address."_s;
  if (!trimmed.contains(u'@')) return u"Enter a valid email address."_s;
  return std::nullopt;
}

namespace detail {

// The body and state of "Sign in with email".
class EmailCodeDialog : public QWidget {
 public:
  EmailCodeDialog(SendEmailCode send, DialogCloser<QString> closer)
      : send_(std::move(send)), closer_(std::move(closer)) {
    setObjectName(u"email-code-dialog"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel* intro = plainLabel(u"We'll email you a sign-in code. No password needed."_s, this);
    column->addWidget(intro);
    column->addSpacing(12);
    field_ = new SubmitLineEdit(u"email code dialog submit"_s, [this] { submit(); });
    field_->setObjectName(u"email-address-field"_s);
    field_->setAccessibleName(u"Email"_s);
    field_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    error_ = addCaptionedField(column, u"Email"_s, field_, this).error;
    watchTheme(this, [intro](const AppTheme& theme) { applyTextStyle(intro, dialogBodyStyle(theme.scheme)); });
    field_->setFocus(Qt::OtherFocusReason);
  }

  // Called after construction, because the dialog is made from this body's spec. Until then
  // setBusy changes only the body.
  void setDialog(QvDialog* dialog) { dialog_ = dialog; }

  void submit() {
    if (busy_) return;
    const QString address = field_->text().trimmed();
    if (const std::optional<QString> refused = validateEmailAddress(address)) {
      setFailure(*refused, std::nullopt);
      return;
    }
    // The old failure goes and busy is set before the coroutine is created. A QCoro task starts at
    // once, so a send that fails without suspending has already reported its error; setting busy
    // afterwards would leave the dialog locked.
    setFailure(QString(), std::nullopt);
    setBusy(true);
    runDetached(this, u"email code send"_s, sendTo(address));
  }

  void cancel() {
    if (!busy_) closer_.dismiss();
  }

 private:
  // The address is taken by value so that it lives in the coroutine frame across the wait.
  QCoro::Task<> sendTo(QString address) {
    // The dialog may be destroyed during the send. Each way out of the wait tests the guard before
    // it touches a member.
    const StillThere guard(this);
    auto sending = send_(address);
    try {
      co_await sending;
    } catch (const AuthException& e) {
      if (!guard) co_return;
      setFailure(e.message(), e.detail());
      setBusy(false);
      co_return;
    } catch (...) {
      if (!guard) co_return;
      setFailure(u"Couldn't send the code. Try again."_s, std::nullopt);
      setBusy(false);
      co_return;
    }
    if (!guard) co_return;
    setBusy(false);
    // Closing comes last, after which no member is used. The address is the dialog's result.
    closer_.close(address);
  }

  // Replaces the whole failure: the old expander goes in every case, and an empty error hides the
  // line and brings no details.
  void setFailure(const QString& error, const std::optional<QString>& details) {
    showFieldError(error_, error);
    delete details_;
    details_ = nullptr;
    if (!error.isEmpty() && details) {
      details_ = new ErrorDetailsExpander(*details, true, this);
      layout()->addWidget(details_);
    }
  }

  void setBusy(bool busy) {
    // Set before the spec is rebuilt, since specFor reads it to choose between the label and the
    // busy ring.
    busy_ = busy;
    field_->setReadOnly(busy);
    if (dialog_) dialog_->setSpec(specFor(dialog_));
  }

 public:
  // Describes the dialog for the current busy state and is built afresh on each change. The
  // callbacks capture this body, so the spec relies on the body being alive.
  QvDialogSpec specFor(QWidget* themed) {
    QvDialogSpec spec;
    spec.title = u"Sign in with email"_s;
    spec.onCancel = [this] { cancel(); };
    spec.confirmLabel = u"Send code"_s;
    spec.confirmKey = DialogConfirmKey::ctrlEnter;
    spec.confirmKeyHint = true;
    // While busy no confirm callback is set and the ring is supplied instead. canCancel goes off
    // as well, in step with cancel, which ignores calls during a send.
    if (!busy_) {
      spec.onConfirm = [this] { submit(); };
    } else {
      // White stands in when there is no widget to read a theme from. The first spec is built with
      // null, but it is not busy and so needs no ring.
      const QColor ring = themed ? themeForPainting(themed).scheme.onPrimary : QColor(Qt::white);
      spec.confirmChild = new BusyIndicator(kCodeBusyRingSide, kCodeBusyRingStroke, ring);
    }
    spec.canCancel = !busy_;
    spec.width = QvDialogWidth::form;
    spec.titleSize = QvDialogTitleSize::standard;
    spec.autofocus = true;
    return spec;
  }

 private:
  SendEmailCode send_;
  DialogCloser<QString> closer_;
  QPointer<QvDialog> dialog_;
  SubmitLineEdit* field_;
  QLabel* error_;
  ErrorDetailsExpander* details_ = nullptr;
  bool busy_ = false;
};

}  // namespace detail

QCoro::Task<std::optional<QString>> showEmailCodeDialog(QWidget* context, SendEmailCode send) {
  DialogRouteOptions options;
  options.barrierDismissible = false;
  QCoro::Task<std::optional<QString>> shown = showDialogRoute<QString>(
      context,
      [send](DialogCloser<QString> closer) -> QWidget* {
        // The order matters: the body gives the spec, the spec makes the dialog, and only then can
        // the body be told which dialog to update.
        auto* body = new detail::EmailCodeDialog(send, closer);
        QvDialogSpec spec = body->specFor(nullptr);
        // specFor leaves the content unset, so the body is put in here.
        spec.content = body;
        auto* dialog = new QvDialog(std::move(spec));
        body->setDialog(dialog);
        return dialog;
      },
      std::move(options));
  std::optional<QString> address = co_await std::move(shown);
  co_return address;
}

}  // namespace qv
