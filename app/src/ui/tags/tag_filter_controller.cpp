/*
 * Keeps the selected tag keys beside the palette and counts, and announces changes through
 * `changed`. Selection and menu changes are announced at once; update stores its data at once but
 * signals one event-loop turn later. Every announcement goes through notify, which falls silent
 * once dispose has run.
 */
#include "ui/tags/tag_filter_controller.h"

#include "records/tag_colors.h"
#include "ui/lists/focus_node.h"
#include "ui/tags/meta_text_width.h"
#include "ui/theme/app_theme.h"

#include <QTimer>
#include <QWidget>

namespace qv {
namespace {

constexpr qreal kNamedChipExtra = 36;

}  // namespace

TagFilterController::TagFilterController(QObject* parent)
    : QObject(parent), band_(BandTags::empty()), firstItemFocus_(new FocusNode(this)) {}

TagFilterController::~TagFilterController() = default;

QString TagFilterController::nameOf(const QString& key) const { return band_->nameOf(key).value_or(key); }

int TagFilterController::colorOf(const QString& key) const {
  return band_->storedColorOf(key).value_or(autoTagColor(key));
}

bool TagFilterController::passes(const QStringList& tags) const {
  if (selected_.isEmpty()) return true;
  // The selection holds keys, so the song's tags are turned into keys before comparing; tags that
  // share a key count once.
  QSet<QString> keys;
  for (const QString& tag : tags) keys.insert(tagColorKey(tag));
  for (const QString& key : selected_) {
    if (!keys.contains(key)) return false;
  }
  return true;
}

void TagFilterController::notify() {
  if (!disposed_) Q_EMIT changed();
}

void TagFilterController::toggle(const QString& key) {
  // removeOne tells whether the key was there, so a missing key is appended and none is listed
  // twice.
  if (!selected_.removeOne(key)) selected_.append(key);
  notify();
}

void TagFilterController::removeLast() {
  if (!selected_.isEmpty()) toggle(selected_.last());
}

void TagFilterController::clear() {
  if (selected_.isEmpty()) return;
  selected_.clear();
  notify();
}

void TagFilterController::update(std::shared_ptr<const BandTags> band, QHash<QString, int> counts) {
  if (band == band_ && counts == counts_) return;
  band_ = band ? std::move(band) : BandTags::empty();
  counts_ = std::move(counts);
  // Calls made before the timer fires just replace the stored data; the one pending signal then
  // stands for them all.
  if (notifyPending_) return;
  notifyPending_ = true;
  // Timed on the controller: nothing runs once it is gone.
  QTimer::singleShot(0, this, [this] {
    notifyPending_ = false;
    notify();
  });
}

void TagFilterController::setMenuAnchor(QWidget* anchor, std::function<void()> open) {
  anchor_ = anchor;
  openAnchor_ = std::move(open);
}

void TagFilterController::openMenu() {
  if (disposed_ || !anchor_ || !openAnchor_ || !anchor_->isVisible()) return;
  openAnchor_();
}

void TagFilterController::menuChanged(bool open) {
  if (disposed_) return;
  menuOpen_ = open;
  notify();
  if (!open) return;
  QTimer::singleShot(0, this, [this] {
    // Checked again because the menu may have closed, or dispose run, in the turn between.
    if (menuOpen_ && !disposed_ && firstItemFocus_) firstItemFocus_->requestFocus();
  });
}

qreal TagFilterController::namedChipsWidth(QWidget* context) const {
  const TextStyle style = themeForPainting(context).text.bodySmall;
  qreal total = 0;
  // Names 40 and 25 wide give (40 + 36) + (25 + 36) = 137.
  for (const QString& key : selected_) total += measuredMetaTextWidth(context, style, nameOf(key)) + kNamedChipExtra;
  return total;
}

void TagFilterController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  delete firstItemFocus_;
  firstItemFocus_ = nullptr;
  openAnchor_ = nullptr;
}

}  // namespace qv
