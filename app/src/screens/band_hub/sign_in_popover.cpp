// The sign-in popover under the strip's Sign in button: the title, the
// consent box (always unchecked on opening) and the provider tiles.

#include "screens/band_hub/sign_in_popover.h"
#include "screens/band_hub/account_strip.h"
#include "screens/band_hub/hub_menu_anchor.h"
#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/provider_sign_in_button.h"
#include "ui/sign_in_provider_tiles.h"
#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <qcoro/qcorofuture.h>
#include <QCheckBox>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QVBoxLayout>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace qv::detail {

namespace {

// The raised surface the popover's content stands on; Esc closes it.
class PopoverSurface : public QWidget {
 public:
  PopoverSurface(QWidget* parent, std::function<void()> close) : QWidget(parent), close_(std::move(close)) {
    setObjectName(u"sign-in-popover"_s);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& s = themeForPainting(this).scheme;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    // The plain surface colour fills in when the scheme has no container colour.
    painter.fillPath(shape, orElse(s.surfaceContainer, s.surface));
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      if (close_) close_();
      return;
    }
    // The remaining keys are accepted here, so they do not travel on to the parent widgets behind
    // the popover.
    event->accept();
  }

 private:
  std::function<void()> close_;
};

}  // namespace

// Keeps no value of its own: the inner row holds it, and setValue and checkBox forward to that
// row.
ConsentCheckboxRow::ConsentCheckboxRow(bool value, std::function<void(bool)> onChanged, QWidget* parent)
    : QWidget(parent) {
  setObjectName(u"sign-in-consent"_s);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  QLabel* label = plainLabel(QString::fromUtf16(kMarketingConsentText));
  label->setWordWrap(true);
  // The style is applied through the theme watch, so the label follows a theme change while the
  // popover is open.
  watchTheme(label, [label](const AppTheme& theme) { applyTextStyle(label, dialogBodyStyle(theme.scheme)); });
  DenseCheckboxRowOptions options;
  options.value = value;
  options.onChanged = std::move(onChanged);
  options.label = label;
  row_ = new DenseCheckboxRow(std::move(options));
  fill->addWidget(row_);
}

QCheckBox* ConsentCheckboxRow::checkBox() const { return row_->checkBox(); }

SignInPopoverContent::SignInPopoverContent(SignInPopoverActions actions, QWidget* parent) : QWidget(parent) {
  setObjectName(u"sign-in-popover-content"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(12);
  QLabel* title = plainLabel(u"Back up your songs. Sync your band."_s);
  title->setObjectName(u"sign-in-popover-title"_s);
  title->setWordWrap(true);
  watchTheme(title, [title](const AppTheme& theme) { applyTextStyle(title, dialogEmphasisStyle(theme.scheme)); });
  column->addWidget(title);
  // A change is stored in optIn_ and written back to the row before the outer callback runs, so
  // both agree by the time the owner hears of it. The lambda reads consent_ when it runs, which is
  // why it can be created before that pointer is assigned.
  consent_ = new ConsentCheckboxRow(false, [this, changed = actions.onConsentChanged](bool value) {
    optIn_ = value;
    consent_->setValue(value);
    if (changed) changed(value);
  });
  column->addWidget(consent_);
  SignInProviderTilesOptions tiles;
  tiles.showDataLine = true;
  tiles.autofocusGoogle = true;
  tiles.beforeEach = std::move(actions.beforeEach);
  tiles.onGoogle = std::move(actions.onGoogle);
  tiles.onApple = std::move(actions.onApple);
  tiles.onEmail = std::move(actions.onEmail);
  tiles_ = new SignInProviderTiles(std::move(tiles));
  column->addWidget(tiles_);
  // This comes last because it needs both the tiles and the consent row's box to exist.
  tiles_->placeBetweenTilesAndTerms(consent_->checkBox());
}

void ConsentCheckboxRow::setValue(bool value) { row_->setValue(value); }

// Opens the popover and completes when it has closed. A shared promise links the two: the popup's
// close callback finishes it, and the coroutine waits on its future. A call without a button, or
// while a popover is open, returns at once.
QCoro::Task<> AccountStrip::openSignInPopover() {
  if (!signInButton_ || popoverOpen_) co_return;
  QPointer<AccountStrip> self(this);
  QPointer<QWidget> button(signInButton_.data());
  // The box starts unchecked, so an earlier opt-in is reported as withdrawn first; otherwise the
  // owner would hold true while the box shows false.
  if (inputs_.marketingOptIn) {
    // A copy: the call may hand the strip new inputs.
    const auto changed = inputs_.onMarketingOptInChanged;
    if (changed) changed(false);
  }
  popoverOpen_ = true;
  // Shared ownership keeps the promise alive for the close callback as well as for this coroutine.
  auto closed = std::make_shared<QPromise<void>>();
  closed->start();
  // The strip outlives its buttons, so the wait always ends.
  TagPopup popup = openTagPopup(this, [closed] {
    // Finishes the promise once, even if the callback runs again.
    if (!closed->future().isFinished()) closed->finish();
  });
  CloseTagPopup close = popup.close;
  auto* surface = new PopoverSurface(popup.barrier, close);
  auto* fill = new QVBoxLayout(surface);
  fill->setContentsMargins(0, 0, 0, 0);
  // Taken after the consent reset above, so it includes any inputs that call handed to the strip.
  const AccountStripInputs in = inputs_;
  SignInPopoverActions actions;
  actions.onConsentChanged = in.onMarketingOptInChanged;
  // The popover is closed before the chosen provider's own callback runs.
  actions.beforeEach = close;
  actions.onGoogle = in.onSignInGoogle;
  actions.onApple = in.onSignInApple;
  // The email sign-in receives the strip itself, so the guarded pointer is checked in case the
  // strip is gone by then.
  actions.onEmail = [self, email = in.onSignInEmail] {
    if (self && email) email(self);
  };
  auto* content = new SignInPopoverContent(std::move(actions));
  fill->addWidget(content);
  surface->show();
  // The width is settled first because wrapped text grows taller as it gets narrower. A hint of
  // 500 becomes 340 and one of 200 becomes 280, and the height is then asked for that width. The
  // surface has no margins, so it takes the content's size.
  const int width = std::clamp(content->sizeHint().width(), kSignInPopoverMinWidth, kSignInPopoverMaxWidth);
  const int height = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
  surface->resize(width, height);
  placeMenuBelow(surface, button);
  QFuture<void> done = closed->future();
  co_await done;
  // The strip may have been destroyed during the wait, so its member is reached only through the
  // guarded pointer.
  if (self) self->popoverOpen_ = false;
}

}  // namespace qv::detail
