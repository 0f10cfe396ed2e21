/*
 * Reads and rewrites metadata directives in a chart's source text, and fills references to them in
 * a parsed chart. Most text operations work line by line with a cached pattern per directive name,
 * while capo handling also asks the parser. Where a directive is repeated, directiveValue takes
 * the last one, and the merge of two edited versions relies on that when it writes. Texts and
 * songs passed in are never modified: results are new strings, or new songs that share their
 * unchanged parts.
 */
#include "chordpro/metadata_edit.h"

#include "chordpro/chordpro_parser.h"
#include "core/ecma_regex.h"
#include "core/text.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <array>
#include <memory>

namespace qv {
namespace {

// Callers ask for a handful of names; the bound only keeps a thread that is
// handed arbitrary names from growing its cache without end.
constexpr qsizetype kMaxCachedPatterns = 64;

// The directives that reconcileSongDirectives carries over one by one. chartAuthoredContent spells
// out the same five names in its pattern, so a change here belongs there too.
const std::array<QString, 5>& metadataNames() {
  static const std::array<QString, 5> names = {QStringLiteral("key"), QStringLiteral("tempo"), QStringLiteral("time"),
                                               QStringLiteral("capo"), QStringLiteral("duration")};
  return names;
}

QString escapeForPattern(const QString& name) {
  // Without the backslashes, a name holding pattern syntax would match other text: a "." would
  // stand for any character.
  static const QString syntax = QStringLiteral("\\^$.*+?()[]{}|/");
  QString out;
  out.reserve(name.size() * 2);
  for (const QChar c : name) {
    if (syntax.contains(c)) out += u'\\';
    out += c;
  }
  return out;
}

// `bareOrValue` also matches "{key}" and is used to find or replace a line. `withValue` needs the
// colon and captures what follows it, which may be empty.
enum class LineForm { bareOrValue, withValue };

// The line pattern of one directive name, compiled once per thread and name.
// Shared so that a caller's pattern outlives a later eviction.
std::shared_ptr<const EcmaRegex> directiveLinePattern(const QString& name, LineForm form) {
  static thread_local QHash<QString, std::shared_ptr<const EcmaRegex>> cache[2];
  // The two forms have separate caches because the same name compiles to a different pattern in
  // each.
  auto& forms = cache[form == LineForm::withValue ? 1 : 0];
  if (const auto found = forms.constFind(name); found != forms.constEnd()) return *found;
  // A full cache is emptied as a whole; patterns still in use elsewhere stay alive through their
  // shared pointers.
  if (forms.size() >= kMaxCachedPatterns) forms.clear();
  const QString escaped = escapeForPattern(name);
  // The value group is greedy and runs to the last "}" of the line, so a value may itself contain
  // braces.
  const QString pattern = form == LineForm::withValue
                              ? QStringLiteral("^\\s*\\{\\s*") + escaped + QStringLiteral("\\s*:(.*)\\}\\s*$")
                              : QStringLiteral("^\\s*\\{\\s*") + escaped + QStringLiteral("\\s*(:.*)?\\}\\s*$");
  auto compiled = std::make_shared<const EcmaRegex>(pattern, EcmaRegex::Flags{.caseInsensitive = true});
  forms.insert(name, compiled);
  return compiled;
}

// One line of a text, without its "\n".
struct TextLine {
  QStringView text;
  qsizetype offset;
};

// The lines of `text` split at "\n", as views into it.
std::vector<TextLine> textLines(const QString& text) {
  // There is at least one line, even for an empty text, and the views are valid only while `text`
  // lives and stays unchanged.
  std::vector<TextLine> lines;
  const QStringView view(text);
  qsizetype start = 0;
  for (qsizetype newline = text.indexOf(u'\n'); newline >= 0; newline = text.indexOf(u'\n', start)) {
    lines.push_back({view.mid(start, newline - start), start});
    start = newline + 1;
  }
  // The rest after the last "\n" counts as a line even when empty: "a\n" gives "a" at 0 and "" at
  // 2. Callers rely on this to tell whether the text ends with a break.
  lines.push_back({view.mid(start), start});
  return lines;
}

// A cheap refusal before the pattern: a directive line of `name` holds a "{"
// and the name itself.
bool mayHoldDirective(QStringView line, const QString& name) {
  return line.contains(u'{') && line.contains(name, Qt::CaseInsensitive);
}

bool holdsDirective(const EcmaRegex& pattern, QStringView line, const QString& name) {
  return mayHoldDirective(line, name) && pattern.match(line).hasMatch();
}

// The index of the first line after the chart's header: the leading
// directive lines whose names are letters and "_" and not section delimiters.
size_t headerEnd(const std::vector<TextLine>& lines) {
  static thread_local const EcmaRegex header(QStringLiteral("^\\s*\\{\\s*([A-Za-z_][A-Za-z_]*)\\s*(:.*)?\\}\\s*$"));
  size_t i = 0;
  while (i < lines.size()) {
    const auto m = header.match(lines[i].text);
    // A blank line or a lyric ends the header as well, since neither matches the pattern.
    if (!m.hasMatch() || isStructuralDirective(m.captured(1))) break;
    ++i;
  }
  return i;
}

// The index after the leading whole-line directives that are not section
// delimiters.
qsizetype leadingDirectivesEnd(const QStringList& lines) {
  qsizetype i = 0;
  while (i < lines.size()) {
    // Looks at the trimmed line through the parser's own reading of directives, unlike headerEnd,
    // which uses a pattern on the raw line.
    const auto name = directiveRawName(trimUnicode(lines[i]));
    if (!name || isStructuralDirective(*name)) break;
    ++i;
  }
  return i;
}

bool isCapoLine(const QString& rawName, const QString& line) {
  const QString lower = rawName.toLower();
  if (lower == u"capo") return true;
  // A meta line can set other entries too, so the single line is parsed to see whether it yields a
  // capo.
  return lower == u"meta" && parseChordPro(line)->metadata().contains(QStringLiteral("capo"));
}

std::optional<QString> textOf(const std::optional<Value>& value) {
  // A value that is absent or of another type is treated as no text.
  if (value && value->isString()) return value->toString();
  return std::nullopt;
}

bool hasForMerge(const QString& text, const QString& name, const std::optional<QString>& value) {
  // A duration directive counts as present even without a value, so a bare "{duration}" is not
  // mistaken for a missing one during a merge. The other names need a value to count.
  return value.has_value() || (name == u"duration" && hasMetadataDirective(text, name));
}

// Expanding references.

bool containsReference(const QString& text) { return text.contains(QStringLiteral("%{")); }

bool lineHasReference(const Line& line) {
  switch (line.kind()) {
    case LineKind::lyric:
    case LineKind::grid:
    case LineKind::gridText: {
      const auto& segments = static_cast<const LyricLine&>(line).segments();
      return std::any_of(segments.begin(), segments.end(),
                         [](const ChordSegment& s) { return containsReference(s.lyric); });
    }
    case LineKind::comment: return containsReference(static_cast<const CommentLine&>(line).text());
    case LineKind::tab:
    case LineKind::empty: return false;
  }
  return false;
}

bool songHasReference(const ChordProSong& song) {
  for (const auto& section : song.sections()) {
    // Tab sections are skipped as a whole, matching expandMetadataReferences, which leaves them
    // untouched.
    if (section->kind() == SectionKind::tab) continue;
    for (const auto& line : section->lines()) {
      if (lineHasReference(*line)) return true;
    }
  }
  return false;
}

using ReferenceValues = OrderedMap<QString, QString>;

QString expandText(const QString& text, const ReferenceValues& values) {
  if (!containsReference(text)) return text;
  static thread_local const EcmaRegex reference(QStringLiteral("%\\{([A-Za-z_][A-Za-z0-9_]*)\\}"));
  return reference.replaceAll(text, [&values](const EcmaMatch& m) {
    // The name is reduced to its canonical form first, so a reference may use an alias or other
    // letter case. A name without a value is replaced by nothing.
    const QString* value = values.get(canonicalDirectiveName(m.captured(1)));
    return value ? *value : QString();
  });
}

LinePtr expandLine(const LinePtr& line, const ReferenceValues& values) {
  switch (line->kind()) {
    case LineKind::lyric: {
      // Returning the same pointer lets the new song share lines that hold no reference.
      if (!lineHasReference(*line)) return line;
      const auto& lyric = static_cast<const LyricLine&>(*line);
      std::vector<ChordSegment> segments;
      segments.reserve(lyric.segments().size());
      for (const auto& segment : lyric.segments())
        segments.push_back({segment.chord, expandText(segment.lyric, values)});
      return std::make_shared<const LyricLine>(std::move(segments));
    }
    case LineKind::comment: {
      const auto& comment = static_cast<const CommentLine&>(*line);
      if (!containsReference(comment.text())) return line;
      return std::make_shared<const CommentLine>(expandText(comment.text(), values), comment.style());
    }
    case LineKind::grid:
    case LineKind::gridText:
    case LineKind::tab:
    case LineKind::empty: return line;
  }
  return line;
}

}  // namespace

std::optional<QString> directiveValue(const QString& text, const QString& name) {
  const auto pattern = directiveLinePattern(name, LineForm::withValue);
  const std::vector<TextLine> lines = textLines(text);
  // Walking from the end makes the last directive win. Its value is returned even when empty:
  // "{key: G}" followed by "{key:}" gives an empty text, not "G", and callers have to tell that
  // from an absent one.
  for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
    if (!mayHoldDirective(it->text, name)) continue;
    const auto m = pattern->match(it->text);
    if (m.hasMatch()) return trimUnicode(m.capturedView(1));
  }
  return std::nullopt;
}

bool hasMetadataDirective(const QString& text, const QString& name) {
  // A test on the whole text spares compiling the pattern and splitting the lines when the name
  // occurs nowhere.
  if (!text.contains(name, Qt::CaseInsensitive)) return false;
  const auto pattern = directiveLinePattern(name, LineForm::bareOrValue);
  const std::vector<TextLine> lines = textLines(text);
  return std::any_of(lines.begin(), lines.end(),
                     [&](const TextLine& line) { return holdsDirective(*pattern, line.text, name); });
}

QString setMetadataDirective(const QString& text, const QString& name, const QString& value, bool replaceLast) {
  const auto pattern = directiveLinePattern(name, LineForm::bareOrValue);
  const std::vector<TextLine> lines = textLines(text);
  // The value is written exactly as given, with no blank after the colon: tempo and 120 become
  // "{tempo:120}".
  const QString directive = u'{' + name + u':' + value + u'}';
  // Splicing into the text keeps every other line exactly as a split and
  // join would.
  const size_t count = lines.size();
  for (size_t step = 0; step < count; ++step) {
    // With `replaceLast` the same loop runs backwards: for 3 lines, steps 0, 1, 2 visit the
    // indexes 2, 1, 0. Either way one line is replaced and any further directives of that name
    // stay.
    const TextLine& line = lines[replaceLast ? count - 1 - step : step];
    if (holdsDirective(*pattern, line.text, name))
      return QString(text).replace(line.offset, line.text.size(), directive);
  }
  const size_t header = headerEnd(lines);
  // A new directive goes right after the header: in "{title: A}\nHello" it is inserted at offset
  // 11, before "Hello". Without a header that is the start of the text.
  if (header < count) return QString(text).insert(lines[header].offset, directive + u'\n');
  // Reached when every line is a header line. The text then has no final "\n", since that would
  // add an empty last line which ends the header, so the break is supplied here.
  return text + u'\n' + directive;
}

QString applyTempoResult(const QString& text, qint64 bpm, const std::optional<QString>& currentTime,
                         const QString& newTime) {
  QString out = setMetadataDirective(text, QStringLiteral("tempo"), QString::number(bpm));
  // An absent `currentTime` differs from any `newTime`, so the time signature is then written as
  // well. An equal one leaves the chart's time lines alone.
  if (currentTime != newTime) out = setMetadataDirective(out, QStringLiteral("time"), newTime);
  return out;
}

QString setSongCapo(const QString& text, int capo) {
  const QStringList lines = text.split(u'\n');
  QStringList out;
  out.reserve(lines.size() + 1);
  bool inTab = false;
  // An index into `out`, not into `lines`, so it still marks the right place after later removals.
  // For title, capo 2, lyric, capo 3 it is 1, and the new capo lands between the title and the
  // lyric.
  std::optional<qsizetype> firstRemoved;
  for (const QString& line : lines) {
    const auto rawName = directiveRawName(trimUnicode(line));
    const QString name = rawName ? canonicalDirectiveName(*rawName) : QString();
    // Tested before anything else, so text inside a tab that looks like a capo line is kept and
    // nothing but the tab's end changes the state.
    if (inTab) {
      out << line;
      if (name == u"end_of_tab") inTab = false;
      continue;
    }
    if (name == u"start_of_tab") {
      inTab = true;
    } else if (rawName && isCapoLine(*rawName, line)) {
      if (!firstRemoved) firstRemoved = out.size();
      continue;
    }
    out << line;
  }
  // Zero means no capo: the old lines are gone and none is written.
  if (capo != 0) {
    out.insert(firstRemoved ? *firstRemoved : leadingDirectivesEnd(out),
               QStringLiteral("{capo: ") + QString::number(capo) + u'}');
  }
  return out.join(u'\n');
}

QString chartAuthoredContent(const QString& text) {
  if (!text.contains(u'{')) return text;
  static thread_local const EcmaRegex metadataLine(
      QStringLiteral("^\\s*\\{\\s*(key|tempo|time|capo|duration)\\s*(:.*)?\\}\\s*$"), {.caseInsensitive = true});
  // The kept lines joined again; built only once a line goes, since a sync
  // compares every chart it pushes and most have no such line.
  QString kept;
  bool dropped = false;
  bool anyKept = false;
  // The bound includes the text's size, so the empty line after a final "\n" is visited too and
  // that break is kept.
  for (qsizetype start = 0; start <= text.size();) {
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) end = text.size();
    const QStringView line = QStringView(text).sliced(start, end - start);
    const bool metadata = line.contains(u'{') && metadataLine.hasMatch(line);
    if (metadata && !dropped) {
      dropped = true;
      // Everything before the first dropped line was kept, and `start - 1` leaves out the break
      // before it. In "A\n{key: G}\nB" this takes "A", and the next kept line adds "\nB".
      anyKept = start > 0;
      if (anyKept) kept = text.left(start - 1);
      kept.reserve(text.size());
    } else if (!metadata && dropped) {
      // `anyKept` is needed because an empty `kept` can also mean one kept blank line: "\n{key:
      // G}\nB" must give "\nB", while "{key: G}\nB" gives "B".
      if (anyKept) kept += u'\n';
      kept += line;
      anyKept = true;
    }
    start = end + 1;
  }
  return dropped ? kept : text;
}

std::optional<int> deriveSongCapo(const QString& text) {
  if (!text.contains(QStringLiteral("capo"), Qt::CaseInsensitive)) return std::nullopt;
  // The chart is parsed rather than matched by pattern, so the capo is the one the parser's
  // metadata holds.
  const auto song = parseChordPro(text);
  const QString* value = song->metadata().get(QStringLiteral("capo"));
  if (!value) return std::nullopt;
  const auto capo = parseStrictInt(*value);
  if (!capo || *capo <= 0) return std::nullopt;
  // The limit is applied to the wide number before the cast, so a huge value becomes `kMaxCapo`
  // instead of wrapping.
  return static_cast<int>(std::min<qint64>(*capo, kMaxCapo));
}

SongKeyAndTempo deriveSongKeyAndTempo(const QString& text, const std::optional<QString>& fallbackKey,
                                      std::optional<qint64> fallbackTempo) {
  SongKeyAndTempo out{fallbackKey, fallbackTempo};
  const auto key = directiveValue(text, QStringLiteral("key"));
  // An empty key doesn't replace the fallback, and neither does a tempo below that isn't a whole
  // number.
  if (key && !key->isEmpty()) out.key = key;
  if (const auto tempo = directiveValue(text, QStringLiteral("tempo"))) {
    if (const auto bpm = parseStrictInt(*tempo)) out.tempo = bpm;
  }
  return out;
}

std::optional<Value> reconcileSongDirectives(const QString& field, const std::optional<Value>& base,
                                             const std::optional<Value>& carried, const std::optional<Value>& chosen) {
  // Fields other than the chart body hold no directives to merge, so the chosen value passes
  // through.
  if (field != u"chordproBody") return chosen;
  QString result = textOf(chosen).value_or(QString());
  const QString carriedText = textOf(carried).value_or(QString());
  const std::optional<QString> baseText = textOf(base);
  for (const QString& name : metadataNames()) {
    const auto carriedValue = directiveValue(carriedText, name);
    // A directive missing on the carried side changes nothing, so a removal there is not carried
    // over.
    if (!carriedValue) continue;
    const auto chosenValue = directiveValue(result, name);
    const auto baseValue = baseText ? directiveValue(*baseText, name) : std::nullopt;
    const bool chosenHas = hasForMerge(result, name, chosenValue);
    const bool baseHas = baseText && hasForMerge(*baseText, name, baseValue);
    // Only the carried side changed it since the base: its change survives.
    const bool carriedChangeOnly =
        baseText && carriedValue != baseValue && chosenValue == baseValue && chosenHas == baseHas;
    // A directive that the chosen text lacks is put back from the carried one. The last occurrence
    // is replaced because directiveValue reads that one; changing an earlier line would leave the
    // effective value as it was.
    if (!chosenHas || carriedChangeOnly) result = setMetadataDirective(result, name, *carriedValue, true);
  }
  return Value(result);
}

ChordProSongPtr expandMetadataReferences(const ChordProSongPtr& song, const QString& title,
                                         const std::optional<QString>& artist, const std::optional<QString>& key,
                                         std::optional<qint64> tempo) {
  // Without a reference the caller gets its own song back, and nothing is copied.
  if (!songHasReference(*song)) return song;
  ReferenceValues values;
  if (!title.isEmpty()) values.set(QStringLiteral("title"), title);
  if (artist && !artist->isEmpty()) values.set(QStringLiteral("artist"), *artist);
  if (key && !key->isEmpty()) values.set(QStringLiteral("key"), *key);
  if (tempo) values.set(QStringLiteral("tempo"), QString::number(*tempo));
  // Set after the arguments, so a value written in the chart takes the place of the one passed in
  // under the same name.
  for (const auto& [name, value] : song->metadata()) values.set(name, value);

  std::vector<SongItemPtr> items;
  items.reserve(song->items().size());
  for (const auto& item : song->items()) {
    switch (item->itemKind()) {
      // `continue` moves on to the next item of the outer loop, while `break` only leaves the
      // switch and goes on to the section handling below.
      case SongItemKind::metaDirective: items.push_back(item); continue;
      case SongItemKind::section: break;
    }
    const auto& section = static_cast<const Section&>(*item);
    if (section.kind() == SectionKind::tab) {
      items.push_back(item);
      continue;
    }
    std::vector<LinePtr> lines;
    lines.reserve(section.lines().size());
    for (const auto& line : section.lines()) lines.push_back(expandLine(line, values));
    // Songs are immutable and shared, so a section gets its expanded lines as a new object and the
    // original stays valid for its other holders.
    items.push_back(section.withLines(std::move(lines)));
  }
  return std::make_shared<const ChordProSong>(std::move(items));
}

}  // namespace qv
