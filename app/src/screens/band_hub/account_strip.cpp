/*
 * Shows who is signed in and how the backup stands, and decides on every new set of inputs whether
 * the views can stay or must be built again. setInputs picks the form, then rebuild compares a
 * text key of what that form shows with the key last built. Equal keys leave the widgets alone,
 * and with them the focus and a typed code; otherwise the old content is retired and the form's
 * builder supplies new content for the scroll area. fitHeight then fixes the strip's height from
 * what the content wants and the cap. Clicks that outlast a rebuild or the strip itself are
 * covered by guarded pointers and copied callbacks.
 */
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/band_manage_menus.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "ui/dialog_text.h"
#include "ui/email_code_controls.h"
#include "ui/foundation/navigator.h"
#include "ui/foundation/plain_text.h"
#include "ui/foundation/text_scale_scope.h"
#include "ui/library/retire_widget.h"
#include "ui/lists/focus_node.h"
#include "ui/provider_sign_in_button.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/error_details_expander.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

// The avatar: the label's first character upper-cased, or a person glyph.
class AccountAvatar : public QWidget {
 public:
  explicit AccountAvatar(QString initial) : initial_(std::move(initial)) {
    setObjectName(u"account-strip-avatar"_s);
    setFixedSize(28, 28);
  }
  bool showsPerson() const { return initial_.isEmpty(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    painter.setPen(Qt::NoPen);
    painter.setBrush(s.primaryContainer);
    painter.drawEllipse(QRectF(rect()));
    // The 18-pixel glyph sits centred in the 28-pixel circle, as 5 + 18 + 5 = 28.
    if (initial_.isEmpty()) {
      paintStripGlyph(painter, StripGlyph::person, QRectF(5, 5, 18, 18), s.onPrimaryContainer);
      return;
    }
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    painter.setPen(s.onPrimaryContainer);
    painter.drawText(rect(), Qt::AlignCenter, initial_);
  }

 private:
  QString initial_;
};

// Key events from the Sign in button reach the hub's list keys first.
class DoorKeys : public QObject {
 public:
  DoorKeys(std::function<bool(const QKeyEvent&)> onKey, QObject* parent) : QObject(parent), onKey_(std::move(onKey)) {}

 protected:
  // True stops the event here, so a key the hub has handled does not press the button as well.
  // With false, or without a callback, the button gets the key as usual.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || !onKey_) return false;
    return onKey_(*static_cast<QKeyEvent*>(event));
  }

 private:
  std::function<bool(const QKeyEvent&)> onKey_;
};

// Desktop themes shrink-wrap their tap targets, so the compact row keeps
// the unpadded spacing.
constexpr int kCompactStripVerticalPadding = 4;

// Works on its own copy, so the theme's style keeps its weight.
TextStyle weighted(TextStyle style, int weight) {
  style.weight = weight;
  return style;
}

// The leading digit keeps a missing text apart from an empty one in the content key: none gives
// "0", an empty text "1" and "abc" gives "1abc".
QString optionalText(const std::optional<QString>& text) { return text ? u"1"_s + *text : u"0"_s; }

}  // namespace

// An empty address or display name counts as missing and falls through to the next choice. The uid
// is returned unchecked, so the label can be empty; signedIn then shows the person glyph.
QString accountStripLabel(const AuthUser& user) {
  if (user.isAnonymous) return u"Signed in as a guest"_s;
  if (user.email && !user.email->isEmpty()) return *user.email;
  if (user.displayName && !user.displayName->isEmpty()) return *user.displayName;
  return user.uid;
}

// A loaded status comes first: a backup that is paused but has a known status still shows that
// status. Only without one do paused, failed and checking apply, in this order. When no backup is
// available the line is plain text, since there is nothing to open.
AccountBackupLine accountBackupLine(const AccountStripInputs& in, const QDateTime& now) {
  const bool counts = in.backupAvailable && in.backupStatusLoaded && in.backupStatus;
  if (counts) {
    switch (in.backupStatus->protection()) {
      case CloudBackupProtection::thisDevice: {
        const QDateTime at = in.backupStatus->account ? in.backupStatus->account->backedUpAt : QDateTime();
        return {StripGlyph::cloudDone, u"Backed up "_s + formatRelativeTime(at, now), true};
      }
      case CloudBackupProtection::otherDevice: return {StripGlyph::devices, u"Backup protects another device"_s, true};
      case CloudBackupProtection::none:
        return {StripGlyph::cloud, u"Automatic backup on - first backup pending"_s, true};
    }
  }
  if (in.backupAvailable && in.backupPaused) return {StripGlyph::cloudOff, u"Backup paused"_s, true};
  if (in.backupAvailable && in.backupCheckFailed)
    return {StripGlyph::cloudOff, u"Can't check backup right now"_s, true};
  if (in.backupAvailable) return {StripGlyph::cloud, u"Checking backup..."_s, true};
  return {StripGlyph::cloud, u"Ready to back up your bands"_s, false};
}

// At a height of 600 and scale 1 the cap is max(460, 240) = 460; at 200 it is max(60, 80) = 80.
// The 40 % floor takes over below about 233, so a short window still leaves the strip some room.
qreal accountStripCap(qreal availableHeight, bool ownsHub, qreal textScale) {
  if (ownsHub) return availableHeight;
  return std::max(availableHeight - 140 * textScale, 0.4 * availableHeight);
}

AccountStrip::AccountStrip(QWidget* parent) : QWidget(parent), scroll_(new QScrollArea(this)) {
  setObjectName(u"account-strip"_s);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The content follows the strip's width, and as the horizontal bar is off, a form taller than
  // the cap scrolls vertically only.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  fill->addWidget(scroll_);
}

// The code card detaches from its controller as it goes, so it goes first.
AccountStrip::~AccountStrip() { delete scroll_->takeWidget(); }

// The order of the tests matters. A pending code beats waiting, so the code card stays up, shown
// busy, while its code is checked. Waiting beats a signed-in user, so a run started while signed
// in still shows the waiting card.
void AccountStrip::setInputs(AccountStripInputs inputs) {
  inputs_ = std::move(inputs);
  if (inputs_.pendingEmailCode)
    form_ = Form::code;
  else if (inputs_.waiting)
    form_ = Form::waiting;
  else if (!inputs_.user)
    form_ = Form::signedOut;
  else
    form_ = Form::signedIn;
  // Dropped on each call, because the attempt may be another one by now and repeated calls during
  // one wait would otherwise stack connections to the same attempt.
  disconnect(addressWatch_);
  if (form_ == Form::waiting && inputs_.attempt) {
    // The address arrives while the attempt waits.
    addressWatch_ = connect(inputs_.attempt, &SignInCancellation::browserUrlChanged, this, [this] { rebuild(); });
  }
  rebuild();
}

// Whatever a form's views show must either be part of this key or be refreshed in place, or it
// goes stale. A changed callback alone does not alter the key.
QString AccountStrip::contentKey() const {
  const AccountStripInputs& in = inputs_;
  QString key = QString::number(static_cast<int>(form_));
  switch (form_) {
    // Only the address counts here. The error, the busy state and the resend state reach the
    // standing card through refreshCodeCard, because a rebuild would lose a half-typed code.
    case Form::code: key += in.pendingEmailCode->address; break;
    // When the browser address arrives, the trailing "0" becomes "1" plus the address, so the card
    // is built again and can offer the link.
    case Form::waiting:
      key += QString::number(static_cast<int>(in.phase)) + (in.reauthWaiting ? u"r"_s : u"-"_s) +
             optionalText(in.attempt ? in.attempt->browserUrl() : std::nullopt);
      break;
    case Form::signedOut: key += (in.signInTimedOut ? u"t"_s : u"-"_s); break;
    case Form::signedIn: {
      // The line can hold a relative time, so the key may change with the clock alone. The row
      // follows at the next setInputs or resize, when the keys are compared.
      const AccountBackupLine line = accountBackupLine(in, appClock().nowUtc());
      key += accountStripLabel(*in.user) + (in.user->isAnonymous ? u"g"_s : u"-"_s) + (compact() ? u"c"_s : u"w"_s) +
             line.text + (in.hubBusy ? u"b"_s : u"-"_s);
      break;
    }
  }
  // Only these two forms contain errorBlock, so an error need not rebuild the others.
  if (form_ == Form::signedOut || form_ == Form::signedIn)
    key += optionalText(in.signInError) + optionalText(in.signInErrorDetails);
  return key;
}

void AccountStrip::rebuild() {
  const QString key = contentKey();
  if (builtKey_ == key) {
    if (form_ == Form::code) refreshCodeCard();
    // The content's own changes fit it again through its layout requests.
    if (fittedFor_ != fitInputs()) fitHeight();
    return;
  }
  // Stored before the views are built, so that a resize during the build is compared with the new
  // key and does not start a second rebuild.
  builtKey_ = key;
  // Read before the old button is retired; the focus is given to its successor once the new
  // content is in place.
  const bool doorHadFocus = inputs_.signInFocusNode && inputs_.signInFocusNode->hasFocus();
  // The old form's views may be inside their own click (Cancel, Submit):
  // they go on a later turn, the code card before the controller it
  // detaches from.
  if (codeCard_ && codeController_) {
    // The connection's lambda becomes the controller's only owner. QObject emits destroyed after
    // the card's own destructor has run, so the card still finds a live controller when it
    // detaches.
    std::shared_ptr<EmailCodeCardController> keep(std::move(codeController_));
    QObject::connect(codeCard_, &QObject::destroyed, [keep] {});
  }
  // takeWidget gives up the scroll area's ownership; without it, setWidget below would delete the
  // old content at once, perhaps inside its own click.
  retireWidget(scroll_->takeWidget());
  // The guarded pointers would clear themselves only when the retired widgets are destroyed, which
  // is later. Clearing them now keeps the accessors from handing out views of the old form.
  signInButton_ = nullptr;
  waitingCard_ = nullptr;
  cancelButton_ = nullptr;
  copyLinkButton_ = nullptr;
  resendButton_ = nullptr;
  submitButton_ = nullptr;
  codeCancelButton_ = nullptr;
  codeCard_ = nullptr;
  backupButton_ = nullptr;
  backupText_.clear();
  QWidget* content = nullptr;
  switch (form_) {
    case Form::code: content = emailCode(); break;
    case Form::waiting: content = waiting(); break;
    case Form::signedOut: content = signedOut(); break;
    case Form::signedIn: content = signedIn(); break;
  }
  content->setObjectName(u"account-strip-content"_s);
  scroll_->setWidget(content);
  content->installEventFilter(this);
  // emailCode builds its card from the address alone; this adds the busy state, the error and the
  // resend state.
  if (form_ == Form::code) refreshCodeCard();
  if (doorHadFocus && signInButton_ && inputs_.signInFocusNode) inputs_.signInFocusNode->requestFocus();
  fitHeight();
}

AccountStrip::FitInputs AccountStrip::fitInputs() {
  return {.availableHeight = inputs_.availableHeight,
          .ownsHub = inputs_.ownsHub,
          .width = width(),
          .textScale = textScaleOf(this).factor};
}

void AccountStrip::fitHeight() {
  QWidget* content = scroll_->widget();
  if (!content) return;
  fittedFor_ = fitInputs();
  const int w = std::max(1, width());
  // Wrapped labels need more height in a narrow strip, so the height is asked for the actual width
  // where the content supports it. The width is at least 1, even before the first layout.
  int wanted = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
  wanted = std::max(wanted, content->minimumSizeHint().height());
  int h = wanted;
  // Without a positive available height there is no cap and the content gets all it wants.
  if (inputs_.availableHeight > 0) {
    const qreal cap = accountStripCap(inputs_.availableHeight, inputs_.ownsHub, textScaleOf(this).factor);
    // With a cap of 460, content that wants 90 gets 90, and content that wants 700 gets 460 and
    // scrolls. A strip that owns the hub takes the whole cap even when its content is shorter.
    h = inputs_.ownsHub ? static_cast<int>(cap) : std::min(wanted, static_cast<int>(cap));
  }
  // The minimum is compared too, because the height may already match by chance without being
  // fixed. Skipping an unchanged height avoids another layout pass.
  if (height() != h || minimumHeight() != h) setFixedHeight(h);
}

// The filter sees the request before the content's layout does, so the fit is queued until that
// has been handled. Retired content is no longer the scroll area's widget, and its late events are
// ignored.
bool AccountStrip::eventFilter(QObject* watched, QEvent* event) {
  // The content grew or shrank (an expander, a message): fit again.
  if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest)
    QMetaObject::invokeMethod(
        this, [this] { fitHeight(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

void AccountStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Crossing the compact width changes the signed-in row.
  if (form_ == Form::signedIn && builtKey_ != contentKey()) {
    // rebuild ends with a fit of its own.
    rebuild();
    return;
  }
  // A change of height alone is usually fitHeight's own doing and needs no new fit.
  if (event->oldSize().width() != width()) fitHeight();
}

// Null without a message, so the callers add nothing; details on their own are not shown.
QWidget* AccountStrip::errorBlock() {
  if (!inputs_.signInError) return nullptr;
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 4, 0, 0);
  column->setSpacing(2);
  QLabel* message = plainLabel(*inputs_.signInError);
  message->setObjectName(u"account-strip-error"_s);
  message->setWordWrap(true);
  watchTheme(message, [message](const AppTheme& theme) {
    applyTextStyle(message, theme.text.bodyMedium.withColor(theme.scheme.error));
  });
  column->addWidget(message);
  if (inputs_.signInErrorDetails) {
    auto* details = new ErrorDetailsExpander(*inputs_.signInErrorDetails, true);
    details->setObjectName(u"account-strip-error-details"_s);
    column->addWidget(details);
  }
  return block;
}

QWidget* AccountStrip::signedOut() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 8, 16, 8);
  column->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  QLabel* prompt = plainLabel(u"Sign in to back up your song library."_s);
  prompt->setObjectName(u"account-strip-prompt"_s);
  prompt->setMinimumHeight(34);
  prompt->setWordWrap(true);
  watchTheme(prompt, [prompt](const AppTheme& theme) {
    applyTextStyle(prompt, weighted(theme.text.bodyMedium, QFont::DemiBold).withColor(theme.scheme.onSurface));
  });
  row->addWidget(prompt, 1, Qt::AlignVCenter);

  const ColorScheme& s = themeForPainting(this).scheme;
  ProviderSignInButtonOptions door;
  door.name = u"Band Hub sign-in door"_s;
  door.autofocus = true;
  door.focusNode = inputs_.signInFocusNode;
  door.tooltip = u"Sign in"_s;
  door.shortcutHint = u"Enter"_s;
  door.label = u"Sign in"_s;
  door.colors = {.background = s.primary, .foreground = s.onPrimary, .border = std::nullopt, .focusRing = s.onSurface};
  QPointer<AccountStrip> self(this);
  door.onPressed = [self] {
    // popoverOpen_ keeps a second press from starting another popover while one is open.
    if (self && !self->popoverOpen_) runDetached(self, u"band hub sign-in popover"_s, self->openSignInPopover());
  };
  signInButton_ = new ProviderSignInButton(std::move(door));
  signInButton_->setObjectName(u"account-strip-sign-in"_s);
  // The filter is a child of the button, so both go together.
  signInButton_->installEventFilter(new DoorKeys(inputs_.onSignInKey, signInButton_));
  // The button's own focus scope: it takes no focus itself and is skipped
  // in traversal.
  auto* scope = new QWidget;
  scope->setFocusPolicy(Qt::NoFocus);
  auto* scopeFill = new QHBoxLayout(scope);
  scopeFill->setContentsMargins(0, 0, 0, 0);
  scopeFill->addWidget(signInButton_);
  row->addWidget(scope, 0, Qt::AlignVCenter);
  column->addLayout(row);
  if (inputs_.signInTimedOut) {
    QLabel* timedOut = plainLabel(u"Sign-in timed out - try again"_s);
    timedOut->setObjectName(u"account-strip-timed-out"_s);
    watchTheme(timedOut, [timedOut](const AppTheme& theme) {
      applyTextStyle(timedOut, theme.text.bodySmall.withColor(theme.scheme.error));
    });
    column->addWidget(timedOut);
  }
  if (QWidget* error = errorBlock()) column->addWidget(error);
  return content;
}

QWidget* AccountStrip::signedIn() {
  const bool isCompact = compact();
  const int pad = isCompact ? kCompactStripVerticalPadding : 6;
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, pad, 16, inputs_.signInError ? 4 : pad);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  const AuthUser& user = *inputs_.user;
  const QString label = accountStripLabel(user);
  // A guest's label is a fixed sentence whose first letter says nothing about the user, so the
  // initial stays empty and the glyph is drawn. A label "mia" gives "M".
  row->addWidget(new AccountAvatar(user.isAnonymous || label.isEmpty() ? QString() : label.left(1).toUpper()));
  auto* name = new DialogElidedLabel(label);
  name->setObjectName(u"account-strip-label"_s);
  watchTheme(name, [name](const AppTheme& t) {
    applyTextStyle(name, weighted(t.text.bodyMedium, QFont::Medium).withColor(t.scheme.onSurface));
  });
  row->addWidget(name, 1);
  // The compact row never calls backupState, so backupText_ stays empty as rebuild left it.
  if (!isCompact) row->addWidget(backupState(), 0, Qt::AlignVCenter);
  // Deletion goes through the strip, so that the focus can return to the menu's button afterwards;
  // upgrading and signing out use the hub's functions directly.
  row->addWidget(new ManageMenu({.compact = isCompact,
                                 .guest = user.isAnonymous,
                                 .busy = inputs_.hubBusy,
                                 .uid = user.uid,
                                 .email = user.email,
                                 .consentStore = inputs_.consentStore,
                                 .onUpgrade = inputs_.onUpgrade,
                                 .onSignOut = inputs_.onSignOut,
                                 .onDeleteAccount =
                                     [self = QPointer<AccountStrip>(this)] {
                                       if (self)
                                         runDetached(self, u"account menu delete account"_s,
                                                     self->deleteAccountFromMenu());
                                     }}),
                 0, Qt::AlignVCenter);
  column->addLayout(row);
  if (QWidget* error = errorBlock()) column->addWidget(error);
  return content;
}

QCoro::Task<> AccountStrip::deleteAccountFromMenu() {
  // The strip can be destroyed while the flow is awaited, so what follows the wait goes through
  // this pointer.
  QPointer<AccountStrip> self(this);
  if (inputs_.onDeleteAccount) {
    QCoro::Task<> flow = inputs_.onDeleteAccount();
    co_await std::move(flow);
  }
  if (!self) co_return;
  // The menu and its button were likely built again while the flow ran.
  QMetaObject::invokeMethod(
      self,
      [self] {
        if (!self || self->inputs_.hubBusy) return;
        // Looked up by name on the later turn, since a pointer taken before the flow could belong
        // to a retired row. A hidden or disabled button gets no focus.
        auto* button = self->findChild<QAbstractButton*>(u"account-manage-menu-button"_s);
        if (button && button->isVisible() && button->isEnabled() && isRouteCurrent(button))
          button->setFocus(Qt::OtherFocusReason);
      },
      Qt::QueuedConnection);
}

QWidget* AccountStrip::backupState() {
  const AccountBackupLine line = accountBackupLine(inputs_, appClock().nowUtc());
  backupText_ = line.text;
  if (line.button) {
    const ColorScheme& s = themeForPainting(this).scheme;
    auto* button = new TextButton(line.text);
    button->setIcon(stripGlyphIcon(line.glyph, 16, s.primary, devicePixelRatioF()));
    button->setIconSize(QSize(16, 16));
    button->setObjectName(u"account-strip-backup-button"_s);
    setShortcutTooltip(button, {.message = u"Cloud backup"_s});
    // hubBusy is part of the content key, so a change builds a new button instead of switching
    // this one.
    button->setEnabled(!inputs_.hubBusy);
    // The click uses its own copy of the callback, which stays valid when the call makes the hub
    // replace the strip's inputs.
    QObject::connect(button, &QPushButton::clicked, button, [open = inputs_.onOpenCloudBackup] {
      if (open) open();
    });
    backupButton_ = button;
    return button;
  }
  auto* box = new QWidget;
  box->setObjectName(u"account-strip-backup"_s);
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(new StripGlyphView(line.glyph, 16));
  auto* text = new DialogElidedLabel(line.text);
  text->setObjectName(u"account-strip-backup-text"_s);
  watchTheme(
      text, [text](const AppTheme& t) { applyTextStyle(text, t.text.bodySmall.withColor(t.scheme.onSurfaceVariant)); });
  row->addWidget(text);
  return box;
}

}  // namespace qv::detail
