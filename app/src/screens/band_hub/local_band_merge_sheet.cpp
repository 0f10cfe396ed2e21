/*
 * Builds a dialog that asks which band should receive the device-local songs and closes with that
 * band or with nothing. The content is built once in the constructor; afterwards target_ is the
 * one thing that changes. Each change goes through chooseTarget, which renews the frame's texts
 * with specFor and then the pills and match note with refresh. The sheet moves no songs itself: it
 * only hands the chosen band to its closer.
 */
#include "screens/band_hub/local_band_merge_sheet.h"

#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/pill_flow_layout.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr int kPillsGap = 14;
constexpr int kPillSpacing = 6;
constexpr int kNoteGap = 12;

QLabel* bodyLabel(const QString& text, const QString& key) {
  QLabel* label = plainLabel(text);
  label->setObjectName(key);
  label->setWordWrap(true);
  watchTheme(label, [label](const AppTheme& theme) { applyTextStyle(label, dialogBodyStyle(theme.scheme)); });
  return label;
}

// The active band wins only if it is among the offer's targets, otherwise the first target is
// taken. An empty list gives a default-constructed Band, since value(0) doesn't assert as
// operator[] would.
Band initialTarget(const LocalBandMergeSheetInputs& inputs) {
  for (const Band& band : inputs.offer.targets)
    if (inputs.activeBandId && band.id == *inputs.activeBandId) return band;
  return inputs.offer.targets.value(0);
}

// What the frame fixes when it is made: the Y key and its delay.
QvDialogSpec keySpec(OneShotTimers* timers) {
  QvDialogSpec spec;
  spec.confirmKey = DialogConfirmKey::consentY;
  spec.consentDelay = kLocalBandMergeConsentDelay;
  spec.timers = timers;
  return spec;
}

// Expects a count above zero, which refresh ensures; 1 takes the singular sentence, 3 gives "3
// songs already have a match in ".
QString matchText(qint64 count, const QString& targetName) {
  const QString lead =
      count == 1 ? u"1 song already has a match in "_s : QString::number(count) + u" songs already have a match in "_s;
  return lead + targetName + u". Both copies are kept - nothing is replaced."_s;
}

}  // namespace

// Only the comparison is trimmed and lowercased, the label keeps the name as stored: "My Band"
// against a local "my band " becomes "My Band (shared)".
QString localBandMergeTargetLabel(const Band& target, const Band& localBand) {
  const bool sameName = target.name.trimmed().toLower() == localBand.name.trimmed().toLower();
  return sameName ? target.name + u" (shared)"_s : target.name;
}

// The order matters here: the base reads inputs.timers before inputs is moved from, and target_
// reads the member inputs_, which is declared, and so initialised, ahead of it.
LocalBandMergeSheet::LocalBandMergeSheet(LocalBandMergeSheetInputs inputs, DialogCloser<Band> closer)
    : QvDialog(keySpec(inputs.timers)),
      inputs_(std::move(inputs)),
      closer_(std::move(closer)),
      target_(initialTarget(inputs_)) {
  setObjectName(u"local-band-merge-sheet"_s);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(bodyLabel(u"They live in \""_s + inputs_.offer.localBand.name +
                                  u"\", which never left this device. Add them to your band so they are backed up "
                                  u"and shared?"_s,
                              u"local-band-merge-text"_s));
  if (inputs_.offer.targets.size() > 1) {
    column->addSpacing(kPillsGap);
    auto* row = new QWidget;
    row->setObjectName(u"local-band-merge-targets"_s);
    auto* flow = new PillFlowLayout(kPillSpacing, row);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const Band& band : inputs_.offer.targets) {
      ChoicePillOptions options;
      options.label = band.name;
      // The band is captured by value because the loop's reference is gone by the time of a tap.
      options.onTap = [this, band] { chooseTarget(band); };
      auto* pill = new ChoicePill(std::move(options));
      pill->setObjectName(u"local-band-merge-target-"_s + band.id);
      flow->addWidget(pill);
      // Pills are added in the order of the offer's targets; refresh relies on equal indexes.
      pills_.push_back(pill);
    }
    column->addWidget(row);
  }
  // The gap above the note is this box's own margin, so hiding the box removes the gap along with
  // the text.
  matchBox_ = new QWidget;
  auto* matchFill = new QVBoxLayout(matchBox_);
  matchFill->setContentsMargins(0, kNoteGap, 0, 0);
  match_ = bodyLabel(QString(), u"local-band-merge-matches"_s);
  matchFill->addWidget(match_);
  column->addWidget(matchBox_);
  column->addSpacing(kNoteGap);
  column->addWidget(bodyLabel(u"Nothing is copied or deleted - the songs move, and the local band retires."_s,
                              u"local-band-merge-note"_s));
  setSpec(specFor(content));
  refresh();
}

// Asks for the explicit hidden flag, because isVisible would also be false while the sheet itself
// isn't on screen yet.
bool LocalBandMergeSheet::matchShown() const { return !matchBox_->isHidden(); }

void LocalBandMergeSheet::chooseTarget(const Band& band) {
  target_ = band;
  // The confirm label names the target, so the frame needs a new spec; null content leaves the
  // column built in the constructor in place.
  setSpec(specFor(nullptr));
  refresh();
}

QvDialogSpec LocalBandMergeSheet::specFor(QWidget* content) {
  const QString confirm = u"Add to "_s + localBandMergeTargetLabel(target_, inputs_.offer.localBand);
  QvDialogSpec spec;
  spec.title = u"You have "_s + inputs_.offer.itemSummary() + u" on this device"_s;
  spec.content = content;
  spec.width = QvDialogWidth::form;
  spec.cancelLabel = u"Keep separate"_s;
  spec.cancelShortcut = u"Esc"_s;
  spec.onCancel = [closer = closer_] { closer.dismiss(); };
  spec.confirmLabel = confirm;
  spec.confirmTooltip = confirm;
  spec.confirmKeyHint = true;
  spec.timers = inputs_.timers;
  // Reads target_ when confirmed, not when the spec was made, so the result is the current choice.
  spec.onConfirm = [this] { closer_.close(target_); };
  return spec;
}

void LocalBandMergeSheet::refresh() {
  // With a single target pills_ is empty and the loop does nothing.
  for (int i = 0; i < pills_.size(); ++i) pills_[i]->setSelected(inputs_.offer.targets[i].id == target_.id);
  // A target without an entry counts as 0, which clears the note and hides its box.
  const qint64 matches = inputs_.offer.duplicateCounts.value(target_.id);
  match_->setText(matches > 0 ? matchText(matches, target_.name) : QString());
  matchBox_->setVisible(matches > 0);
}

QCoro::Task<std::optional<Band>> showLocalBandMergeSheet(QWidget* context, std::optional<QString> activeBandId,
                                                         LocalBandMergeOffer offer, OneShotTimers* timers) {
  // The factory holds its own copy of the inputs and passes another to the sheet, so the sheet
  // never refers to this coroutine's locals.
  LocalBandMergeSheetInputs inputs{
      .offer = std::move(offer), .activeBandId = std::move(activeBandId), .timers = timers};
  QCoro::Task<std::optional<Band>> shown = showDialogRoute<Band>(
      context,
      [inputs](DialogCloser<Band> closer) -> QWidget* { return new LocalBandMergeSheet(inputs, std::move(closer)); });
  co_return co_await std::move(shown);
}

}  // namespace qv
