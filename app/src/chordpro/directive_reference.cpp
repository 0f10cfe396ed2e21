/*
 * Answers editor lookups from one constant table, built on first use and shared by all callers.
 * Suggestions scan the table in order, while explaining a name goes through a hash of pointers
 * into the same rows. The aliases are taken from the parser's list when the rows are built, and
 * names are resolved by the parser's own canonical form. Results are copies, so callers can't
 * change the table.
 */
#include "chordpro/directive_reference.h"

#include "chordpro/chordpro_parser.h"

#include <QHash>

namespace qv {
namespace {

// The parser's alias of the directive, so that the two cannot disagree.
std::optional<QString> aliasOf(QStringView name) {
  // A linear search is enough here, as it runs once per row while the table is being built.
  for (const auto& entry : directiveAliases()) {
    if (entry.name == name) return entry.alias.toString();
  }
  return std::nullopt;
}

// A null `argument` becomes an absent one, which later decides whether the insertion has room for
// a value. The other texts must not be null.
ChordProDirectiveInfo row(const char16_t* name, const char16_t* argument, const char16_t* help,
                          const char16_t* example) {
  return {QStringView(name).toString(), aliasOf(name),
          argument ? std::optional<QString>(QStringView(argument).toString()) : std::nullopt,
          QStringView(help).toString(), QStringView(example).toString()};
}

const std::vector<ChordProDirectiveInfo>& table() {
  // The order of these rows is the order in which suggestions appear. Names are written in lower
  // case, because both lookups compare them with lower-cased input. The static is initialised
  // once, even when several threads ask for it first.
  static const std::vector<ChordProDirectiveInfo> rows = {
      row(u"title", u"text",
          u"ChordPro title metadata for import/export - editing it here doesn't rename the song. Use the Title field "
          u"above for that.",
          u"{title: Long Way Home}"),
      row(u"artist", u"name", u"Performing artist - shown in the library and searched.", u"{artist: The Loose Cables}"),
      row(u"key", u"key", u"Written key. Re-spelled automatically when you transpose.", u"{key: G}"),
      row(u"tempo", u"bpm", u"Tempo in BPM - drives the count-in and the metronome.", u"{tempo: 120}"),
      row(u"time", u"signature", u"Time signature. Defaults to 4/4 when absent.", u"{time: 6/8}"),
      row(u"capo", u"fret", u"Capo fret. Changes the shapes shown, never the written key.", u"{capo: 2}"),
      row(u"start_of_verse", nullptr, u"Starts a verse. An optional label names it.", u"{start_of_verse: Verse 1}"),
      row(u"end_of_verse", nullptr, u"Ends the open verse.", u"{end_of_verse}"),
      row(u"start_of_chorus", nullptr, u"Starts a chorus. An optional label names it.", u"{start_of_chorus: Chorus 2}"),
      row(u"end_of_chorus", nullptr, u"Ends the open chorus.", u"{end_of_chorus}"),
      row(u"start_of_bridge", nullptr, u"Starts a bridge. An optional label names it.", u"{start_of_bridge: Bridge}"),
      row(u"end_of_bridge", nullptr, u"Ends the open bridge.", u"{end_of_bridge}"),
      row(u"start_of_tab", nullptr, u"Starts a verbatim tab block - nothing inside is parsed.",
          u"{start_of_tab: Intro riff}"),
      row(u"end_of_tab", nullptr, u"Ends the tab block.", u"{end_of_tab}"),
      row(u"start_of_grid", nullptr, u"Starts a chord grid. Bracketed chords inside transpose.",
          u"{start_of_grid: Solo}"),
      row(u"end_of_grid", nullptr, u"Ends the chord grid.", u"{end_of_grid}"),
      row(u"comment", u"text", u"A rehearsal aside rendered as text, not a lyric line.", u"{comment: Watch the stop}"),
      row(u"comment_italic", u"text", u"An aside rendered in italics.", u"{comment_italic: Half time here}"),
      row(u"comment_box", u"text", u"An aside rendered in a box.", u"{comment_box: Drums only}"),
      row(u"subtitle", u"text", u"Line under the title. Stands in for the artist on import.",
          u"{subtitle: The Loose Cables}"),
      row(u"duration", u"m:ss", u"Song length, shown on the chart header. Totals the printed setlist.",
          u"{duration: 3:45}"),
      row(u"new_page", nullptr, u"Page break for other ChordPro tools. Kept as written.", u"{new_page}"),
      row(u"new_physical_page", nullptr, u"Physical page break for other tools. Kept as written.",
          u"{new_physical_page}"),
      row(u"x_spotify", u"url", u"Reference link - moves onto the song's Spotify link on save, out of the chart.",
          u"{x_spotify: https://open.spotify.com/track/0LwFgPoeRnTy6IgHKe2xZ3}"),
      row(u"x_youtube", u"url", u"Reference link - moves onto the song's YouTube link on save, out of the chart.",
          u"{x_youtube: https://youtu.be/q7Lx2mVbN4c}"),
      row(u"x_audio", u"url", u"Reference link - moves onto the song's audio link on save, out of the chart.",
          u"{x_audio: https://example.com/audio/long-way-home.mp3}"),
  };
  return rows;
}

// The values point into the static vector of table(). That works because the vector is const and
// never grows, so its rows don't move; a table that could change would leave these pointers
// dangling.
const QHash<QString, const ChordProDirectiveInfo*>& rowsByName() {
  static const QHash<QString, const ChordProDirectiveInfo*> byName = [] {
    QHash<QString, const ChordProDirectiveInfo*> out;
    for (const auto& info : table()) out.insert(info.name, &info);
    return out;
  }();
  return byName;
}

// Runs `test` on the name and, when there is one, on the alias, so exact and prefix matching share
// the same rule for rows without an alias.
bool nameOrAlias(const ChordProDirectiveInfo& info, const auto& test) {
  return test(info.name) || (info.alias && test(*info.alias));
}

}  // namespace

QString ChordProDirectiveInfo::insertion() const {
  // The presence of `argument` selects the form: 'key' gives "{key: }", and 'end_of_tab' gives
  // "{end_of_tab}".
  return argument ? u'{' + name + QStringLiteral(": }") : u'{' + name + u'}';
}

qsizetype ChordProDirectiveInfo::caretOffsetInInsertion() const {
  // Measured on the insertion itself, so the two stay in step. "{key: }" has 7 characters and puts
  // the caret at 6, before the brace; "{end_of_tab}" has 12 and puts it at 12.
  const qsizetype length = insertion().size();
  return argument ? length - 1 : length;
}

std::vector<ChordProDirectiveInfo> matchChordProDirectives(const QString& typed) {
  const QString lower = typed.toLower();
  // Every word starts with the empty text, so the whole table is the answer without any matching.
  if (lower.isEmpty()) return table();
  std::vector<ChordProDirectiveInfo> exact;
  std::vector<ChordProDirectiveInfo> prefixed;
  for (const auto& info : table()) {
    // The exact test comes first and excludes the prefix test, since an equal word also starts
    // with `typed`; otherwise a row could be listed twice.
    if (nameOrAlias(info, [&](const QString& word) { return word == lower; })) {
      exact.push_back(info);
    } else if (nameOrAlias(info, [&](const QString& word) { return word.startsWith(lower); })) {
      prefixed.push_back(info);
    }
  }
  // Appending keeps table order within both groups while a fully typed name or alias rises above
  // longer words.
  exact.insert(exact.end(), prefixed.begin(), prefixed.end());
  return exact;
}

std::optional<ChordProDirectiveInfo> chordProDirectiveInfo(const QString& name) {
  const QString canonical = canonicalDirectiveName(name);
  // A name that isn't in the hash yields a null pointer, which falls through to the generic rows.
  if (const auto* info = rowsByName().value(canonical)) return *info;
  // Section delimiters with custom names can't be listed in a table, so their row is made up here
  // from the name alone.
  if (!isStructuralDirective(canonical)) return std::nullopt;
  const QString help = canonical.startsWith(u"start_of_")
                           ? QStringLiteral("Starts a section. Its heading is the label, or the name after start_of_.")
                           : QStringLiteral("Ends the open section.");
  // The canonical name doubles as the example, so 'start_of_solo' shows "{start_of_solo}".
  return ChordProDirectiveInfo{canonical, std::nullopt, std::nullopt, help, u'{' + canonical + u'}'};
}

}  // namespace qv
