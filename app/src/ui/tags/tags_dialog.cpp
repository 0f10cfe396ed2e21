/*
 * Edits the tags of one or more songs in a dialog and hands back only the differences.
 * TagsDialogBody derives each tag's starting state from the songs and keeps the user's changes
 * apart from it, in edited_ for states and chosen_ for colours. Typing, chip clicks and the
 * palette change those maps, and refresh rebuilds the view from them. save compares them with the
 * starting values and calls onSave_ if the tag limit holds. showTagsDialog wraps the body in a
 * QvDialog and awaits the result.
 */
#include "ui/tags/tags_dialog.h"

#include "core/listen_while_alive.h"
#include "keyboard/action.h"
#include "records/entity_limits.h"
#include "records/tag_colors.h"
#include "ui/dialog_route.h"
#include "ui/foundation/plain_text.h"
#include "ui/keyboard/submit_line_edit.h"
#include "ui/keyboard/text_entry_guard.h"
#include "ui/qv_dialog.h"
#include "ui/tags/tag_chip.h"
#include "ui/tags/tag_palette_popup.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/theme_watch.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace qv {
namespace {

using tags_dialog_detail::TagChip;
using tags_dialog_detail::TagChipFlow;
using tags_dialog_detail::TagColorDotButton;

constexpr qreal kTagsFieldTextSize = 13;
constexpr int kTagsDialogSpacing = 8;

QList<QStringList> songTagsOf(const TagsDialogInputs& inputs) { return inputs.songTags; }

}  // namespace

// Anything but one song is counted, so 3 gives "Tag 3 songs".
QString tagsDialogTitle(qsizetype songCount) {
  if (songCount == 1) return u"Tags"_s;
  return u"Tag "_s + QString::number(songCount) + u" songs"_s;
}

TagsDialogBody::TagsDialogBody(TagsDialogInputs inputs, std::function<void(TagsDialogResult)> onSave, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)), onSave_(std::move(onSave)) {
  setObjectName(u"tags-dialog"_s);
  band_ = inputs_.bandTags ? inputs_.bandTags : BandTags::empty();

  // Which songs carry each key, and the first spelling met.
  QHash<QString, int> carriers;
  for (const QStringList& tags : inputs_.songTags) {
    QSet<QString> seen;
    for (const QString& tag : tags) {
      const QString key = tagColorKey(tag);
      // A song that holds two spellings of one key counts once; otherwise its carrier count could
      // not be compared with the number of songs.
      if (key.isEmpty() || seen.contains(key)) continue;
      seen.insert(key);
      ++carriers[key];
      if (!names_.contains(key)) names_.insert(key, band_->nameOf(key).value_or(tag.trimmed()));
    }
  }
  const int songs = static_cast<int>(inputs_.songTags.size());
  for (auto it = carriers.cbegin(); it != carriers.cend(); ++it) {
    // Of three songs, a key on all three starts as on and a key on two as mixed. A key on none is
    // not stored, and the lookups read it as off.
    initial_.insert(it.key(), it.value() == songs ? TagState::on : TagState::mixed);
  }
  // The band's other tags are offered too, though none of these songs carries them.
  for (const QString& key : band_->keys()) names_.insert(key, band_->nameOf(key).value_or(key));
  keys_ = names_.keys();
  // commit finds the place of a new key by binary search, so keys_ has to stay sorted.
  std::sort(keys_.begin(), keys_.end());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kTagsDialogSpacing);
  auto* entry = new QWidget(this);
  auto* entryRow = new QHBoxLayout(entry);
  entryRow->setContentsMargins(0, 0, 0, 0);
  entryRow->setSpacing(4);
  fieldDot_ = new TagColorDotButton(entry);
  fieldDot_->setObjectName(u"tags-field-dot"_s);
  connect(fieldDot_, &QAbstractButton::clicked, this, [this] {
    const QString key = tagColorKey(field_->text());
    if (!key.isEmpty()) openPalette(key, fieldDot_);
  });
  entryRow->addWidget(fieldDot_);
  field_ = new SubmitLineEdit(
      u"tags field enter"_s,
      [this] {
        // Enter flips a tag that exists already. Refused text stays in the field, to be corrected.
        if (commit(field_->text(), false)) field_->clear();
      },
      nullptr);
  field_->setObjectName(u"tags-field"_s);
  field_->setPlaceholderText(u"Add or find a tag"_s);
  field_->setAccessibleName(u"Add or find a tag"_s);
  TextStyle fieldStyle;
  fieldStyle.size = kTagsFieldTextSize;
  field_->setFont(fieldStyle.font(field_->font()));
  field_->installEventFilter(this);
  // Slash, the question mark and the backquote are typed into the field.
  entryRow->addWidget(new TextEntryShortcutGuard(field_, false, entry), 1);
  column->addWidget(entry);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    // The flag is set around clear() calls whose caller does the refresh itself, so that typed
    // does not run as well.
    if (!clearingField_) typed(text);
  });
  error_ = plainLabel(QString(), this);
  error_->setObjectName(u"tags-error"_s);
  error_->hide();
  watchTheme(this, [this](const AppTheme& theme) {
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.error);
    error_->setPalette(palette);
    refresh();
  });
  column->addWidget(error_);
  flow_ = new TagChipFlow(this);
  column->addWidget(flow_);
  refresh();
  field_->setFocus(Qt::OtherFocusReason);

  if (inputs_.library) {
    listenWhileAlive(this, *inputs_.library,
                     [this](const QList<SongSummary>& summaries) { takePalette(BandTags::of(summaries)); });
  }
}

TagsDialogBody::~TagsDialogBody() = default;

QWidget* TagsDialogBody::fieldDot() const { return fieldDot_; }

std::optional<QString> TagsDialogBody::error() const {
  // isHidden asks about the label's own state, so the answer does not depend on the dialog being
  // on screen.
  if (error_->isHidden()) return std::nullopt;
  return error_->text();
}

// Takes over a changed library while the dialog is open. Names are added or respelled but not
// removed, so a tag typed here keeps its chip, and the user's edits and the starting states stay
// as they are.
void TagsDialogBody::takePalette(const std::shared_ptr<const BandTags>& band) {
  band_ = band ? band : BandTags::empty();
  for (const QString& key : band_->keys()) names_.insert(key, band_->nameOf(key).value_or(key));
  keys_ = names_.keys();
  std::sort(keys_.begin(), keys_.end());
  refresh();
}

// The typed text is reduced to a key and matched anywhere in the known keys: "ro" would find both
// "rock" and "afro". Without a key all are shown.
QStringList TagsDialogBody::visibleKeys() const {
  const QString typed = tagColorKey(field_->text());
  if (typed.isEmpty()) return keys_;
  QStringList shown;
  for (const QString& key : keys_) {
    if (key.contains(typed)) shown.append(key);
  }
  return shown;
}

// An edit wins over the starting state, even when it has come back to the same value.
TagState TagsDialogBody::stateOf(const QString& key) const {
  if (const TagState* edited = edited_.get(key)) return *edited;
  return initial_.value(key, TagState::off);
}

// The colour before any choice in this dialog: the one stored for the band, else a pending one
// from the inputs, else the automatic one. save reports a chosen colour only where it differs from
// this.
int TagsDialogBody::baseColorOf(const QString& key) const {
  if (const std::optional<int> stored = band_->storedColorOf(key)) return *stored;
  if (inputs_.pending.contains(key)) return inputs_.pending.value(key);
  return autoTagColor(key);
}

int TagsDialogBody::shownColorOf(const QString& key) const { return chosen_.value(key, baseColorOf(key)); }

// chips_ also keeps the chips that the filter hides, so being in the map is not enough.
QWidget* TagsDialogBody::chip(const QString& key) const {
  TagChip* chip = chips_.value(key);
  return chip && flow_->shown().contains(chip) ? chip : nullptr;
}

void TagsDialogBody::setError(std::optional<QString> text) {
  error_->setText(text.value_or(QString()));
  error_->setVisible(text.has_value());
}

// Applies one tag text and returns false only when it is too long. Empty text succeeds without
// effect, which lets save run with an empty field and typed skip the empty piece in "a,,b". A new
// tag is added and set to on; a known one is set to on with `ensureOn`, and toggled otherwise.
bool TagsDialogBody::commit(const QString& text, bool ensureOn) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  if (trimmed.size() > kSongTagLengthLimit) {
    setError(tagTooLongMessage());
    return false;
  }
  const QString key = tagColorKey(trimmed);
  if (!names_.contains(key)) {
    names_.insert(key, trimmed);
    keys_.insert(std::lower_bound(keys_.begin(), keys_.end(), key), key);
    edited_.set(key, TagState::on);
    setError(std::nullopt);
  } else if (ensureOn) {
    edited_.set(key, TagState::on);
  } else {
    toggle(key);
  }
  refresh();
  return true;
}

// A tag that started as mixed cycles through mixed, on and off, so the user can get back to
// leaving the songs as they are. Any other tag alternates between on and off.
void TagsDialogBody::toggle(const QString& key) {
  TagState next = TagState::on;
  switch (stateOf(key)) {
    case TagState::on: next = TagState::off; break;
    case TagState::mixed: next = TagState::on; break;
    case TagState::off:
      next = initial_.value(key, TagState::off) == TagState::mixed ? TagState::mixed : TagState::on;
      break;
  }
  edited_.set(key, next);
  setError(std::nullopt);
  refresh();
}

void TagsDialogBody::activateChip(const QString& key) {
  if (!field_->text().isEmpty()) {
    // Clearing the field drops the filter; toggle below refreshes, so the full set of chips
    // returns with the new state.
    clearingField_ = true;
    field_->clear();
    clearingField_ = false;
  }
  toggle(key);
}

void TagsDialogBody::typed(const QString& text) {
  // Without a comma the text only filters the chips; no tag changes yet.
  if (!text.contains(u',')) {
    setError(std::nullopt);
    refresh();
    return;
  }
  // A comma commits every piece, the last one included: "rock," gives "rock" and an empty piece,
  // which does nothing.
  const QStringList pieces = text.split(u',');
  for (const QString& piece : pieces) {
    if (!commit(piece, false)) {
      refresh();
      return;
    }
  }
  clearingField_ = true;
  field_->clear();
  clearingField_ = false;
  refresh();
}

// The dot beside the field previews the colour of the typed tag, even one that does not exist yet;
// with no key it is only an outline.
void TagsDialogBody::refreshFieldDot() {
  const QString key = tagColorKey(field_->text());
  fieldDot_->setOutlined(key.isEmpty());
  if (!key.isEmpty()) fieldDot_->setColor(shownColorOf(key));
}

// Brings chips, order and field dot in line with the current state. A chip is made the first time
// its key is shown and reused afterwards; one that is filtered out stays in chips_.
void TagsDialogBody::refresh() {
  QList<QWidget*> shown;
  for (const QString& key : visibleKeys()) {
    TagChip* chip = chips_.value(key);
    if (!chip) {
      chip = new TagChip(
          key, [this, key] { activateChip(key); },
          [this, key] {
            // Looked up at the time of the click, because the chip does not exist yet when this
            // callback is made.
            if (TagChip* c = chips_.value(key)) openPalette(key, c->dot());
          },
          flow_);
      // The filter brings the chip's key presses to eventFilter, for the arrows and F2.
      chip->installEventFilter(this);
      chips_.insert(key, chip);
    }
    chip->setTag(names_.value(key), stateOf(key), shownColorOf(key));
    shown.append(chip);
  }
  flow_->setShown(shown);
  refreshFieldDot();
  updateGeometry();
}

void TagsDialogBody::openPalette(const QString& key, QWidget* anchor) {
  // The palette takes the focus for itself, so the widget that had it is remembered and gets it
  // back after a choice or a cancel. Either it or the dialog may be gone by then, hence the
  // guarded pointers.
  const QPointer<QWidget> focusBefore = QApplication::focusWidget();
  const QPointer<TagsDialogBody> alive = this;
  openTagPalettePopup(anchor, shownColorOf(key), [alive, key, focusBefore](std::optional<int> index) {
    if (!alive) return;
    if (index) {
      alive->chosen_.insert(key, *index);
      alive->refresh();
    }
    if (focusBefore) focusBefore->setFocus(Qt::OtherFocusReason);
  });
}

void TagsDialogBody::save() {
  // Text left in the field counts as a tag to add. It is set to on rather than toggled, or saving
  // with the name of a tag already on would remove it. Text that is too long keeps the dialog
  // open.
  if (!commit(field_->text(), true)) return;
  clearingField_ = true;
  field_->clear();
  clearingField_ = false;
  refresh();
  TagsDialogResult result;
  for (const auto& [key, state] : edited_) {
    // A tag switched off and on again is no change. Mixed can only be reached by a tag that
    // started mixed, so it is dropped here as well.
    if (state == initial_.value(key, TagState::off)) continue;
    if (state == TagState::on) result.added.set(key, names_.value(key));
    if (state == TagState::off) result.removed.append(key);
  }
  for (auto it = chosen_.cbegin(); it != chosen_.cend(); ++it) {
    // A colour may have been picked for text that was then erased from the field and never became
    // a tag.
    if (!names_.contains(it.key())) continue;
    if (it.value() != baseColorOf(it.key())) result.colors.insert(it.key(), it.value());
  }
  const int over = tagLimitOverflow(result, songTagsOf(inputs_));
  // Too many tags on a song keeps the dialog open with the message; the edits remain, so the user
  // can switch some off and save again.
  if (over > 0) {
    setError(tagLimitMessage(over));
    return;
  }
  if (onSave_) onSave_(std::move(result));
}

bool TagsDialogBody::moveVertically(QWidget* from, bool down) {
  // The nearest control whose centre lies below (or above) this one's.
  QList<QWidget*> candidates = flow_->shown();
  // The field takes part as well, so that Up from the top chips can reach it.
  candidates.prepend(field_);
  const QPoint origin = from->mapTo(this, from->rect().center());
  QWidget* best = nullptr;
  qint64 bestDistance = std::numeric_limits<qint64>::max();
  for (QWidget* candidate : candidates) {
    if (candidate == from) continue;
    const QPoint centre = candidate->mapTo(this, candidate->rect().center());
    const int dy = centre.y() - origin.y();
    // Controls level with this one are left out, as Left and Right serve those.
    if (down ? dy <= 0 : dy >= 0) continue;
    const qint64 dx = centre.x() - origin.x();
    const qint64 distance = dx * dx + qint64(dy) * dy;
    // Going down from (50, 10), a centre at (60, 50) has 100 + 1600 = 1700 and beats (120, 30)
    // with 4900 + 400 = 5300, though that one is higher up. On a tie the earlier candidate stays.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  if (!best) return false;
  best->setFocus(Qt::OtherFocusReason);
  return true;
}

// Returns whether the key was used. False at either end of the row of chips, or with nothing above
// or below, lets the key go on to the chip itself.
bool TagsDialogBody::handleChipKey(TagChip* chip, QKeyEvent* event) {
  const QList<QWidget*>& shown = flow_->shown();
  const qsizetype at = shown.indexOf(chip);
  switch (event->key()) {
    case Qt::Key_F2: openPalette(chip->key(), chip->dot()); return true;
    case Qt::Key_Left:
      if (at <= 0) return false;
      shown[at - 1]->setFocus(Qt::OtherFocusReason);
      return true;
    case Qt::Key_Right:
      if (at < 0 || at + 1 >= shown.size()) return false;
      shown[at + 1]->setFocus(Qt::OtherFocusReason);
      return true;
    case Qt::Key_Up: return moveVertically(chip, false);
    case Qt::Key_Down: return moveVertically(chip, true);
    default: return false;
  }
}

bool TagsDialogBody::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // A held F2 is swallowed, so that its repeats do not open one palette after another.
  if (key->key() == Qt::Key_F2 && key->isAutoRepeat()) return true;
  if (watched == field_) {
    // Every other key has to reach the line edit, or nothing could be typed.
    if (key->key() != Qt::Key_F2) return false;
    const QString typedKey = tagColorKey(field_->text());
    if (!typedKey.isEmpty()) openPalette(typedKey, fieldDot_);
    return true;
  }
  if (auto* chip = qobject_cast<TagChip*>(watched)) {
    bool handled = false;
    runGuarded(u"tags dialog key"_s, [&] { handled = handleChipKey(chip, key); });
    return handled;
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<std::optional<TagsDialogResult>> showTagsDialog(QWidget* context, TagsDialogInputs inputs) {
  // The title is made first, because the next statement moves `inputs` away.
  const QString title = tagsDialogTitle(inputs.songTags.size());
  auto build = [inputs = std::move(inputs), title](DialogCloser<TagsDialogResult> closer) -> QWidget* {
    auto* body = new TagsDialogBody(inputs, [closer](TagsDialogResult result) { closer.close(std::move(result)); });
    QvDialogSpec spec;
    spec.title = title;
    spec.content = body;
    spec.onCancel = [closer] { closer.dismiss(); };
    // Confirming does not close the dialog by itself: save calls the closer only once the text and
    // the tag limit are accepted.
    spec.onConfirm = [body] { body->save(); };
    spec.confirmLabel = u"Save"_s;
    spec.confirmKey = DialogConfirmKey::ctrlEnter;
    spec.cancelLabel = u"Cancel"_s;
    spec.width = QvDialogWidth::form;
    spec.titleSize = QvDialogTitleSize::standard;
    return new QvDialog(std::move(spec));
  };
  QCoro::Task<std::optional<TagsDialogResult>> shown = showDialogRoute<TagsDialogResult>(context, std::move(build));
  std::optional<TagsDialogResult> result = co_await std::move(shown);
  co_return result;
}

}  // namespace qv
