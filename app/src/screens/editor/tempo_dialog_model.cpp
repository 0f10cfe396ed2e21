/*
 * Turns typing, stepping and tapping into one tempo and decides what confirming would save. An
 * input replaces the entered value, which displayBpm() ranks against the song's and the starting
 * tempo; canSave(), overridden() and save() read the tempo through it. A typed number stays as
 * typed until a step or save() clamps it, so the field can pass through 1 and 12 on the way to
 * 120. Only the setlist destination can end up following the song's tempo.
 */
#include "screens/editor/tempo_dialog.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

// Takes long long so that a rounded tempo plus a step is clamped before it is narrowed to int.
int clampTempo(long long bpm) { return static_cast<int>(std::clamp<long long>(bpm, kMinTempo, kMaxTempo)); }

}  // namespace

TempoDialogModel::TempoDialogModel(std::optional<int> startBpm, QString startTimeSignature,
                                   TempoSaveDestination destination, std::optional<int> songBpm,
                                   TapTempo::MicrosecondClock clock)
    : startBpm_(startBpm),
      destination_(destination),
      songBpm_(songBpm),
      text_(startBpm ? QString::number(*startBpm) : QString()),
      caret_(-1),
      signatures_({u"4/4"_s, u"3/4"_s, u"6/8"_s, u"12/8"_s}),
      tap_(std::move(clock)) {
  // An unlisted signature joins the end, so indexOf finds it: 5/4 gets index 4.
  if (!signatures_.contains(startTimeSignature)) signatures_.append(startTimeSignature);
  signatureIndex_ = static_cast<int>(signatures_.indexOf(startTimeSignature));
}

// Following the song hides the other tempos even when the song has none. Outside setlist mode,
// cleared or unreadable text falls back to the starting tempo.
std::optional<double> TempoDialogModel::displayBpm() const {
  if (followSong_) return songBpm_ ? std::optional<double>(*songBpm_) : std::nullopt;
  if (entered_) return entered_;
  if (startBpm_) return static_cast<double>(*startBpm_);
  return std::nullopt;
}

bool TempoDialogModel::canSave() const {
  return displayBpm().has_value() || (destination_ == TempoSaveDestination::setlist && followSong_);
}

// Rounding first makes a tapped 119.7 equal to a song tempo of 120; no tempo on both sides also
// counts as equal.
bool TempoDialogModel::overridden() const {
  const std::optional<double> shown = displayBpm();
  const std::optional<long long> rounded = shown ? std::optional<long long>(std::llround(*shown)) : std::nullopt;
  const std::optional<long long> song = songBpm_ ? std::optional<long long>(*songBpm_) : std::nullopt;
  return rounded != song;
}

QString TempoDialogModel::confirmLabel() const {
  switch (destination_) {
    case TempoSaveDestination::editor: return u"Save"_s;
    case TempoSaveDestination::song: return u"Save to song"_s;
    case TempoSaveDestination::setlist: return u"Save to setlist"_s;
  }
  return u"Save"_s;
}

void TempoDialogModel::setText(const QString& text, std::optional<int> caret) {
  text_ = text;
  caret_ = caret;
}

void TempoDialogModel::onTypedBpm(const QString& text) {
  text_ = text;
  caret_ = std::nullopt;
  bool ok = false;
  const int parsed = text.trimmed().toInt(&ok);
  entered_ = ok ? std::optional<double>(parsed) : std::nullopt;
  // Text that is no int, an empty field included, means following the song in setlist mode; a
  // number ends that.
  followSong_ = destination_ == TempoSaveDestination::setlist && !ok;
}

void TempoDialogModel::stepBpm(int delta) {
  const std::optional<double> shown = displayBpm();
  // With no tempo shown, a step in either direction starts at 120; a step up from 300 stays at
  // 300.
  const int next = shown ? clampTempo(std::llround(*shown) + delta) : kDefaultStepTempo;
  tap_.reset();
  followSong_ = false;
  entered_ = next;
  const QString digits = QString::number(next);
  setText(digits, static_cast<int>(digits.size()));
}

bool TempoDialogModel::onTap() {
  const std::optional<double> estimate = tap_.tap();
  if (!estimate) return false;
  const double clamped = std::clamp(*estimate, static_cast<double>(kMinTempo), static_cast<double>(kMaxTempo));
  followSong_ = false;
  // The fraction is kept while the text shows the rounded number: 97.6 reads as 98.
  entered_ = clamped;
  const QString digits = QString::number(std::llround(clamped));
  setText(digits, static_cast<int>(digits.size()));
  return true;
}

void TempoDialogModel::changeTimeSignature(int delta) {
  const int count = static_cast<int>(signatures_.size());
  // The remainder keeps the sign of its left side, hence the added count: from index 0 by -1 among
  // four, -1 + 4 gives 3.
  signatureIndex_ = ((signatureIndex_ + delta) % count + count) % count;
}

void TempoDialogModel::setTimeSignatureIndex(int index) {
  if (index >= 0 && index < signatures_.size()) signatureIndex_ = index;
}

void TempoDialogModel::resetTempo() {
  if (destination_ != TempoSaveDestination::setlist) return;
  tap_.reset();
  followSong_ = true;
  entered_ = std::nullopt;
  setText(songBpm_ ? QString::number(*songBpm_) : QString(), -1);
}

std::optional<TempoDialogResult> TempoDialogModel::save() const {
  if (!canSave()) return std::nullopt;
  const std::optional<double> shown = displayBpm();
  TempoDialogResult result;
  // The fallback applies when following a song that has no tempo; useSongTempo then carries the
  // choice.
  result.bpm = shown ? clampTempo(std::llround(*shown)) : kDefaultStepTempo;
  result.timeSignature = timeSignature();
  result.useSongTempo = destination_ == TempoSaveDestination::setlist && followSong_;
  return result;
}

}  // namespace qv
