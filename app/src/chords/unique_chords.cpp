/*
 * Answers capo and key questions by walking the chart's rooted chords through one shared visitor.
 * Chord listing transposes and deduplicates them, while the key decision counts votes for two
 * rival readings of the written key. Saving builds on that decision: it re-shapes the chords,
 * tries key shifts until the re-shaped chart sounds the expected key, and writes the capo
 * directive last. No state is kept between calls.
 */
#include "chords/unique_chords.h"

#include "chordpro/metadata_edit.h"
#include "core/text.h"

#include <QSet>
#include <array>

namespace qv {
namespace {

// Indexed by semitones above the tonic, so an index must be reduced to 0..11 first.
constexpr std::array<bool, 12> kMajorScale = {true,  false, true,  false, true,  true,
                                              false, true,  false, true,  false, true};
// Natural minor: offset 10 counts as diatonic and the raised seventh, offset 11, does not.
constexpr std::array<bool, 12> kMinorScale = {true,  false, true, true,  false, true,
                                              false, true,  true, false, true,  false};

// The % operator keeps the sign of a negative value, so -2 gives -2 first and 10 after the
// addition.
int mod12(int value) { return ((value % 12) + 12) % 12; }

bool isMinorQuality(const QString& quality) { return quality.startsWith(u'm') && !quality.startsWith(u"maj"); }

// Every chord with a root in the chart's lyric lines and grid rows, in order.
template <class Visit>
void forEachRootedChord(const ChordProSong& chart, Visit visit) {
  for (const auto& section : chart.sections()) {
    for (const auto& line : section->lines()) {
      switch (line->kind()) {
        case LineKind::lyric:
        case LineKind::grid:
        case LineKind::gridText: break;
        case LineKind::comment:
        case LineKind::tab:
        case LineKind::empty: continue;
      }
      // The cast is unchecked: a line kind let through by the switch above has to be a LyricLine.
      for (const auto& segment : static_cast<const LyricLine&>(*line).segments()) {
        if (segment.chord && segment.chord->root()) visit(*segment.chord);
      }
    }
  }
}

// The rooted chords' votes between the written key and the key `capo`
// semitones below it.
struct KeyVotes {
  int writtenTonic = 0;     // d
  int lowerTonic = 0;       // c
  int writtenDiatonic = 0;  // n
  int lowerDiatonic = 0;    // t
  bool startsOnWrittenTonic = false;

  // Each count decides only when the one before it ties. Without chords everything ties and the
  // result is false, which leaves the key as written.
  bool keyNamesShapes() const {
    if (writtenTonic != lowerTonic) return writtenTonic > lowerTonic;
    if (writtenDiatonic != lowerDiatonic) return writtenDiatonic > lowerDiatonic;
    return startsOnWrittenTonic;
  }
};

// Each chord is measured from both tonics. For key G (7) and capo 2 the lower key is F: an F chord
// has offset 10 and lower offset 0, so it votes for the lower tonic.
KeyVotes countVotes(const ChordProSong& chart, int keyRoot, bool minorKey, int capo) {
  const auto& scale = minorKey ? kMinorScale : kMajorScale;
  KeyVotes votes;
  bool first = true;
  forEachRootedChord(chart, [&](const Chord& chord) {
    const int offset = mod12(pitchClassOf(*chord.root()).value_or(0) - keyRoot);
    const int lowerOffset = mod12(offset + capo);
    const bool sameMode = isMinorQuality(chord.quality()) == minorKey;
    if (sameMode && offset == 0) ++votes.writtenTonic;
    if (sameMode && lowerOffset == 0) ++votes.lowerTonic;
    if (scale[offset]) ++votes.writtenDiatonic;
    if (scale[lowerOffset]) ++votes.lowerDiatonic;
    // With a capo of 12 both tonics coincide, so the opening chord can't favour the written key.
    if (first) votes.startsOnWrittenTonic = sameMode && offset == 0 && lowerOffset != 0;
    first = false;
  });
  return votes;
}

// The re-shaped chart's items with every item whose counterpart in the stored
// chart is a key directive with a value replaced by that value moved by
// `shift`; items without a counterpart stay.
std::vector<SongItemPtr> withStoredKeysMoved(const ChordProSong& reshaped, const ChordProSong& stored, int shift) {
  std::vector<SongItemPtr> items = reshaped.items();
  // Items are paired by position, which relies on both charts keeping the same item order.
  const size_t shared = std::min(items.size(), stored.items().size());
  for (size_t i = 0; i < shared; ++i) {
    const SongItem& item = *stored.items()[i];
    switch (item.itemKind()) {
      case SongItemKind::metaDirective: break;
      case SongItemKind::section: continue;
    }
    const auto& directive = static_cast<const MetaDirective&>(item);
    if (directive.name() == u"key" && directive.value()) {
      // Starts from the stored value, so a key already moved in the re-shaped chart is overwritten
      // and not moved twice.
      items[i] = std::make_shared<const MetaDirective>(directive.name(), transposeKey(*directive.value(), shift));
    }
  }
  return items;
}

}  // namespace

std::vector<Chord> uniqueDisplayedChords(const ChordProSong& chart, int displayedCapo, int declaredCapo) {
  // Declared capo 2 shown without a capo gives +2, so a written G appears as A.
  const int shift = declaredCapo - displayedCapo;
  std::vector<Chord> out;
  QSet<QString> seen;
  forEachRootedChord(chart, [&](const Chord& chord) {
    Chord shown = chord.transpose(shift);
    QString text = shown.text();
    if (seen.contains(text)) return;
    seen.insert(std::move(text));
    out.push_back(std::move(shown));
  });
  return out;
}

std::optional<QString> soundingKeyForDisplay(const ChordProSong& chart, const std::optional<QString>& key, int capo) {
  if (!key || capo == 0) return key;
  const Chord keyChord = Chord::parse(*key);
  if (!keyChord.root()) return key;
  const int keyRoot = pitchClassOf(*keyChord.root()).value_or(0);
  const KeyVotes votes = countVotes(chart, keyRoot, isMinorQuality(keyChord.quality()), capo);
  // Key G with capo 2 becomes A when the votes favour G shapes; when they favour F, G is already
  // the sounding key.
  return votes.keyNamesShapes() ? transposeKey(*key, capo) : *key;
}

TransposeCapoSave saveTransposeCapo(bool force, const std::optional<QString>& key, const ChordProSong& transposedChart,
                                    int capo, const ChordProSong& storedChart, int declaredCapo,
                                    const std::optional<QString>& songKey, int transpose) {
  const ChordProSongPtr reshaped = transposedChart.transpose(declaredCapo - capo);
  TransposeCapoSave save;
  if (capo == declaredCapo) {
    save.chartText = reshaped->toChordPro();
    if (key) {
      // Derived from the effective key, not from `songKey`; without a key the song key stays
      // absent, meaning unchanged.
      save.songKey = transposeKey(*key, transpose);
      save.chartText = setMetadataDirective(save.chartText, QStringLiteral("key"), *save.songKey, true);
    }
  } else {
    const int shift = capoSaveKeyShift(*reshaped, key, capo, storedChart, declaredCapo, transpose);
    save.chartText =
        std::make_shared<const ChordProSong>(withStoredKeysMoved(*reshaped, storedChart, shift))->toChordPro();
    // A blank song key is passed on as it is and never reaches transposeKey.
    const bool hasSongKey = songKey && !trimUnicode(*songKey).isEmpty();
    save.songKey = hasSongKey ? std::optional<QString>(transposeKey(*songKey, shift)) : songKey;
  }
  // Has to follow both branches, because each assigns the whole chart text anew.
  if (force || storedChart.metadata().contains(QStringLiteral("capo"))) {
    save.chartText = setMetadataDirective(save.chartText, QStringLiteral("capo"), QString::number(capo));
  }
  return save;
}

int capoSaveKeyShift(const ChordProSong& reshapedChart, const std::optional<QString>& key, int capo,
                     const ChordProSong& storedChart, int declaredCapo, int transpose) {
  if (capo == declaredCapo || !key) return transpose;
  const QString sounding = soundingKeyForDisplay(storedChart, key, declaredCapo).value_or(*key);
  const QString target = transposeKey(sounding, transpose);
  // When the declared capo is 0 the key comes back unchanged and so counts as the sounding key.
  const bool keyNamesShapes = sounding != *key;
  // Keep naming what the key named: the shapes (now for the new capo), or
  // the sounding key; the other is the fallback.
  const int first = keyNamesShapes ? transpose + declaredCapo - capo : transpose;
  // For shape key G, declared capo 2, new capo 4 and no transpose, the first shift is -2: F shapes
  // at capo 4 still sound A. The second, +2, would name A itself.
  const int second = keyNamesShapes ? declaredCapo + transpose : transpose - capo;
  for (const int shift : {first, second}) {
    // The moved key is judged by the re-shaped chart's own votes, as a later display would judge
    // it.
    if (soundingKeyForDisplay(reshapedChart, transposeKey(*key, shift), capo) == target) return shift;
  }
  // When neither shift sounds the target, keeping what the key named takes precedence.
  return first;
}

}  // namespace qv
