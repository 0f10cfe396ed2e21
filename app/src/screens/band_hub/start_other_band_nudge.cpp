/*
 * Decides whether to offer a signed-in user a row for starting another band, and builds that row.
 * The offer needs a non-empty list of bands that are all server-backed and none of which the user
 * leads. The stored dismissal and the leadership lookup are read in detached tasks, and the hub
 * learns of new results through the changed callback. A key made from the user and the bands
 * avoids repeated lookups and rejects answers that arrive too late.
 */
#include "screens/band_hub/start_other_band_nudge.h"

#include "core/background_task.h"
#include "db/exit_guard.h"
#include "keyboard/shortcut_tooltip_spec.h"
#include "repositories/membership_repository.h"
#include "repositories/repositories.h"
#include "repositories/settings_repository.h"
#include "ui/dialog_text.h"
#include "ui/lists/focus_node.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/text_styles.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSet>

namespace qv {

namespace {

const QString kNudgeText = QStringLiteral("Also play in another band? Start its own binder here.");

// The row's tap and its Enter, keypad Enter and Space.
class NudgeRow : public QWidget {
 public:
  explicit NudgeRow(std::function<void()> start) : start_(std::move(start)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      if (start_) start_();
      return;
    }
    // Other keys go to the base class, so the hub's own key handling can still receive them.
    QWidget::keyPressEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent*) override {
    if (start_) start_();
  }

 private:
  std::function<void()> start_;
};

}  // namespace

// User u1 with a server-backed band a and a local band b gives "u1|a:true,b:false". The order of
// the bands is part of the key, so a reordered list counts as a change; without a user there is no
// key.
std::optional<QString> startOtherBandNudgeKey(const std::optional<AuthUser>& user, const QList<Band>& bands) {
  if (!user) return std::nullopt;
  QStringList parts;
  for (const Band& band : bands)
    parts << band.id + QLatin1Char(':') + (isServerBacked(band) ? QStringLiteral("true") : QStringLiteral("false"));
  return user->uid + QLatin1Char('|') + parts.join(QLatin1Char(','));
}

StartOtherBandNudge::StartOtherBandNudge(QWidget* hub, std::shared_ptr<const Repositories> repositories,
                                         std::function<void()> changed)
    : QObject(hub),
      hub_(hub),
      repositories_(std::move(repositories)),
      changed_(std::move(changed)),
      focus_(new FocusNode(this)) {
  focus_->setObjectName(QStringLiteral("Band Hub start other band"));
}

void StartOtherBandNudge::loadDismissed() {
  runDetached(this, QStringLiteral("band hub nudge read"),
              abandonOnExit(QStringLiteral("band hub nudge read"), [this]() { return readDismissed(); }));
}

QCoro::Task<> StartOtherBandNudge::readDismissed() {
  QPointer<StartOtherBandNudge> self(this);
  if (!repositories_) co_return;
  QCoro::Task<std::optional<bool>> reading =
      repositories_->settings().getBool(QString::fromUtf16(kStartOtherBandNudgeDismissedKey));
  const std::optional<bool> stored = co_await std::move(reading);
  // The nudge or its hub may have gone during the read, so members are touched only after this
  // check.
  if (!self || !self->hub_) co_return;
  // A setting that was never stored counts as not dismissed. The callback runs for either answer,
  // so the hub also learns that the read is done.
  self->dismissed_ = stored.value_or(false);
  if (self->changed_) self->changed_();
}

void StartOtherBandNudge::maybeRecompute(const std::optional<AuthUser>& user, const QList<Band>& bands) {
  const std::optional<QString> key = startOtherBandNudgeKey(user, bands);
  // keyRead_ tells "not computed yet" from a computed key that is empty because nobody is signed
  // in; comparing the keys alone would skip that first pass.
  if (keyRead_ && key == key_) return;
  keyRead_ = true;
  key_ = key;
  // all_of is true for an empty list, so the emptiness check keeps a user without bands from being
  // eligible.
  const bool allCloud = !bands.isEmpty() &&
                        std::all_of(bands.begin(), bands.end(), [](const Band& band) { return isServerBacked(band); });
  if (user && allCloud && repositories_) {
    // The key can be dereferenced here because it has a value whenever there is a user.
    runDetached(this, QStringLiteral("band hub nudge eligibility"), recompute(user->uid, bands, *key));
    return;
  }
  setEligible(false);
}

void StartOtherBandNudge::forceRecompute(const std::optional<AuthUser>& user, const QList<Band>& bands) {
  if (!hub_) return;
  // Forgetting the key gets past the early return in maybeRecompute, so leadership is looked up
  // again even for the same user and bands.
  keyRead_ = false;
  key_.reset();
  maybeRecompute(user, bands);
}

QCoro::Task<> StartOtherBandNudge::recompute(QString uid, QList<Band> bands, QString key) {
  QPointer<StartOtherBandNudge> self(this);
  QCoro::Task<QSet<QString>> reading = repositories_->memberships().leaderBandIdsForUser(uid);
  const QSet<QString> led = co_await std::move(reading);
  // A different key means the user or the bands changed during the lookup; that answer is dropped
  // and the newer call decides.
  if (!self || !self->hub_ || self->key_ != key) co_return;
  const bool leadsOne =
      std::any_of(bands.begin(), bands.end(), [&led](const Band& band) { return led.contains(band.id); });
  // With bands a and b, leading b makes the nudge ineligible; leading only some band outside the
  // list leaves it eligible.
  self->setEligible(!leadsOne);
}

// Applies the value in a later event loop turn, so the changed callback does not run inside the
// caller, which may be in the middle of its own update.
void StartOtherBandNudge::setEligible(bool value) {
  if (value == eligible_) return;
  // Remembers that the row had the focus when it was about to go, so that the focus can return
  // once the nudge is eligible again.
  if (!value && focus_->hasFocus()) reclaimFocus_ = true;
  QPointer<StartOtherBandNudge> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, value] {
        if (!self || !self->hub_) return;
        self->eligible_ = value;
        if (self->changed_) self->changed_();
        // The mark is cleared only when the value is true, because the test stops at !value first;
        // hiding the row therefore keeps it.
        if (!value || !std::exchange(self->reclaimFocus_, false)) return;
        // Focus waits one more turn, so that a row built in response to the changed callback can
        // be bound to focus_ first.
        QMetaObject::invokeMethod(
            self,
            [self] {
              if (self && self->hub_) self->focus_->requestFocus();
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void StartOtherBandNudge::dismiss() {
  if (dismissed_ == true) return;
  // The row's state changes and the hub is told before the setting is written, so hiding it does
  // not wait for storage.
  dismissed_ = true;
  if (changed_) changed_();
  if (repositories_)
    runDetached(this, QStringLiteral("band hub nudge dismissal"),
                repositories_->settings().setBool(QString::fromUtf16(kStartOtherBandNudgeDismissedKey), true));
}

QWidget* StartOtherBandNudge::buildRow(std::function<void()> onStart) {
  const AppTheme& theme = themeForPainting(hub_);
  auto* row = new NudgeRow(std::move(onStart));
  row->setObjectName(QStringLiteral("band-hub-nudge"));
  setShortcutTooltip(row, {.message = QStringLiteral("Start your other band")});
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(16, 6, 8, 6);
  line->setSpacing(8);
  line->addWidget(new IconView(ViewIcon::groups, 14, theme.scheme.onSurfaceVariant));
  auto* text = new DialogElidedLabel(kNudgeText);
  text->setObjectName(QStringLiteral("band-hub-nudge-text"));
  applyTextStyle(text, TextStyle{.size = 12, .color = theme.scheme.onSurfaceVariant});
  // The label's own width is ignored in the layout, so a narrow hub shortens the text and the row
  // does not force the hub wider.
  text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line->addWidget(text, 1);
  auto* close = new IconButton(ViewIcon::close, 18, 4, theme.scheme.onSurfaceVariant);
  close->setObjectName(QStringLiteral("band-hub-nudge-dismiss"));
  setShortcutTooltip(close, {.message = QStringLiteral("Dismiss")});
  QPointer<StartOtherBandNudge> self(this);
  connect(close, &QAbstractButton::clicked, close, [self] {
    if (self) self->dismiss();
  });
  line->addWidget(close);
  // The focus node belongs to the nudge, not the row, so it is bound again to each row built here.
  focus_->bind(row);
  return row;
}

}  // namespace qv
