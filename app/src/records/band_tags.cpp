/*
 * Turns the tags of a band's songs into a palette and uses it to colour them. Tags are grouped by
 * the key tagColorKey gives them; each group is tallied for spelling and colour votes, and the
 * results fill the palette's tables. Each song's display is then built from the finished colours.
 * rebuiltTagColors works out the colour map of a song whose tags were edited.
 */
#include "records/band_tags.h"

#include "core/text.h"
#include "records/tag_colors.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace qv {

const SongTagDisplay& SongTagDisplay::empty() {
  static const SongTagDisplay display;
  return display;
}

SongTagDisplay SongTagDisplay::of(const QStringList& tags, const BandTags& palette) {
  if (tags.isEmpty()) return empty();
  std::vector<std::pair<QString, QString>> keyed;  // key, tag
  keyed.reserve(tags.size());
  // Pairing each tag with its key computes the key once per tag instead of in every comparison of
  // the sort.
  for (const QString& tag : tags) keyed.emplace_back(tagColorKey(tag), tag);
  std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  SongTagDisplay display;
  display.tags_.reserve(tags.size());
  for (auto& [key, tag] : keyed) display.tags_.push_back(std::move(tag));
  // Taken from the sorted list, so that colour i belongs to tag i.
  display.colors_ = palette.colorsOf(display.tags_);
  return display;
}

SongTagDisplay SongTagDisplay::withColors(const BandTags& palette) const {
  if (isEmpty()) return empty();
  SongTagDisplay display;
  display.tags_ = tags_;
  display.colors_ = palette.colorsOf(tags_);
  return display;
}

namespace {

// What the songs say about one key while the palette is built.
struct KeyTally {
  std::vector<std::pair<QString, int>> spellings;  // raw spelling, count
  // Indexed directly by colour, hence the one extra slot.
  std::array<int, kMaxTagColor + 1> votes{};
  // Needed because chosenColor answers kMinTagColor when there are no votes at all.
  bool voted = false;

  void countSpelling(const QString& raw) {
    for (auto& [spelling, count] : spellings) {
      if (spelling == raw) {
        ++count;
        return;
      }
    }
    spellings.emplace_back(raw, 1);
  }

  QString displaySpelling() const {
    QString best;
    int bestCount = 0;
    for (const auto& [raw, count] : spellings) {
      const QString trimmed = trimUnicode(raw);
      // Counts belong to raw spellings, and only the result is trimmed. With "Solo" and "SOLO"
      // counted twice each in one tally, "SOLO" wins because capitals sort first. Counts start at
      // 1, so the first spelling always replaces the empty start value.
      if (count > bestCount || (count == bestCount && trimmed < best)) {
        best = trimmed;
        bestCount = count;
      }
    }
    return best;
  }

  // The colour with most votes, the lowest index on a tie.
  int chosenColor() const {
    int best = kMinTagColor;
    for (int c = kMinTagColor; c <= kMaxTagColor; ++c) {
      if (votes[c] > votes[best]) best = c;
    }
    return best;
  }
};

}  // namespace

std::shared_ptr<const BandTags> BandTags::empty() {
  static const std::shared_ptr<const BandTags> palette(new BandTags());
  return palette;
}

std::shared_ptr<const BandTags> BandTags::of(const QList<SongSummary>& summaries) {
  QHash<QString, KeyTally> tallies;
  for (const SongSummary& summary : summaries) {
    if (summary.tags.isEmpty()) continue;
    QSet<QString> votedInSong;
    for (const QString& tag : summary.tags) {
      const QString key = tagColorKey(tag);
      if (key.isEmpty()) continue;
      KeyTally& tally = tallies[key];
      // Every occurrence counts as a spelling, but a song votes only once per key. Two tags of one
      // song that share a key add two to the spelling counts and at most one vote.
      tally.countSpelling(tag);
      if (votedInSong.contains(key)) continue;
      votedInSong.insert(key);
      auto color = summary.tagColors.find(key);
      // The range check also keeps the index into votes within the array.
      if (color != summary.tagColors.end() && color.value() >= kMinTagColor && color.value() <= kMaxTagColor) {
        ++tally.votes[color.value()];
        tally.voted = true;
      }
    }
  }
  if (tallies.isEmpty()) return empty();

  std::shared_ptr<BandTags> palette(new BandTags());
  palette->keys_.reserve(tallies.size());
  for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
    const QString& key = it.key();
    const KeyTally& tally = it.value();
    palette->keys_.push_back(key);
    palette->names_.insert(key, tally.displaySpelling());
    // The automatic colour stands unless a song voted, and only a voted colour goes into
    // storedColors_. That keeps storedColorOf able to tell a chosen colour from an automatic one.
    int color = autoTagColor(key);
    if (tally.voted) {
      color = tally.chosenColor();
      palette->storedColors_.insert(key, color);
    }
    // Stored under the raw spellings, because colorOf looks a tag up as written before it works
    // out a key.
    for (const auto& [raw, count] : tally.spellings) palette->colorCache_.insert(raw, color);
  }
  std::sort(palette->keys_.begin(), palette->keys_.end());
  // The displays come last: SongTagDisplay::of asks this palette for colours, and colorOf would
  // remember a wrong one if the stored colours were not complete.
  palette->displays_.reserve(summaries.size());
  for (const SongSummary& summary : summaries) {
    palette->displays_.insert(summary.id, SongTagDisplay::of(summary.tags, *palette));
  }
  return palette;
}

std::optional<QString> BandTags::nameOf(const QString& key) const {
  auto it = names_.find(key);
  if (it == names_.end()) return std::nullopt;
  return it.value();
}

int BandTags::colorOf(const QString& tag) const {
  auto it = colorCache_.find(tag);
  if (it != colorCache_.end()) return it.value();
  const int color = colorOfKey(tagColorKey(tag));
  // Reached for spellings that none of the songs used. The insert changes the cache from a const
  // method.
  colorCache_.insert(tag, color);
  return color;
}

int BandTags::colorOfKey(const QString& key) const { return storedColorOf(key).value_or(autoTagColor(key)); }

QList<int> BandTags::colorsOf(const QStringList& tags) const {
  QList<int> colors;
  colors.reserve(tags.size());
  for (const QString& tag : tags) colors.push_back(colorOf(tag));
  return colors;
}

std::optional<int> BandTags::storedColorOf(const QString& key) const {
  auto it = storedColors_.find(key);
  if (it == storedColors_.end()) return std::nullopt;
  return it.value();
}

const SongTagDisplay& BandTags::displayFor(const QString& songId) const {
  auto it = displays_.find(songId);
  // Both branches refer to objects that outlive the call, the shared empty display or an entry of
  // displays_.
  return it == displays_.end() ? SongTagDisplay::empty() : it.value();
}

TagColorMap rebuiltTagColors(const QSet<QString>& addedKeys, const BandTags& palette, const TagColorMap& current,
                             const QStringList& newTags, const TagColorMap& chosen, const TagColorMap& pending) {
  TagColorMap out;
  for (const QString& tag : newTags) {
    const QString key = tagColorKey(tag);
    if (key.isEmpty()) continue;
    std::optional<int> color;
    if (auto it = chosen.find(key); it != chosen.end()) {
      color = it.value();
    } else if (auto cur = current.find(key); cur != current.end()) {
      color = cur.value();
    } else if (addedKeys.contains(key)) {
      // Only added keys get this far. A tag that was already on the song without a colour stays
      // without one, even if the palette stores a colour for its key.
      color = palette.storedColorOf(key);
      if (!color) {
        if (auto p = pending.find(key); p != pending.end()) color = p.value();
      }
    }
    // Tags that share a key find the same colour, so a repeated insert changes nothing.
    if (color) out.insert(key, *color);
  }
  return out;
}

}  // namespace qv
