/*
 * Turns the form's raw values into the wording of the pills and the top bar, builds the YouTube
 * search, and settles the link fields after a harvest. For key and tempo a directive in the chart
 * goes before the form's own value, and an empty directive hides that value instead of falling
 * back to it. The warnings never block anything: they return a text to show, or none.
 * parseTagsText also feeds the tag count, and harvestedOrKept makes the choice for each link that
 * applyReferenceHarvest reports on.
 */
#include "screens/editor/song_edit_texts.h"

#include "chordpro/chord.h"
#include "chordpro/metadata_edit.h"
#include "core/ecma_regex.h"
#include "import/chart_draft.h"
#include "records/field_utils.h"
#include "reference/audio_url_guard.h"

#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace qv {

// Order and duplicates are kept: "a, ,b,a" gives a, b, a, so tagsPillLabel counts a repeated tag
// twice.
QStringList parseTagsText(const QString& tags) {
  QStringList out;
  for (const QString& part : tags.split(u',')) {
    const QString trimmed = part.trimmed();
    if (!trimmed.isEmpty()) out << trimmed;
  }
  return out;
}

// `notation` touches only the fallback; a directive's value is returned as directiveValue gives
// it.
std::optional<QString> editorKeyText(const QString& chart, const std::optional<QString>& songKey,
                                     ChordNotation notation) {
  if (const std::optional<QString> value = directiveValue(chart, u"key"_s)) {
    if (value->isEmpty()) return std::nullopt;
    return value;
  }
  if (!songKey) return std::nullopt;
  return displayKey(*songKey, notation);
}

std::optional<QString> editorTempoText(const QString& chart, std::optional<qint64> tempo) {
  if (const std::optional<QString> value = directiveValue(chart, u"tempo"_s)) {
    if (value->isEmpty()) return std::nullopt;
    return value;
  }
  if (!tempo) return std::nullopt;
  return QString::number(*tempo);
}

// Follows the same precedence as editorKeyText but leaves out displayKey, so the result does not
// depend on the notation on screen.
std::optional<QString> storageKeyText(const QString& storageText, const std::optional<QString>& songKey) {
  if (const std::optional<QString> value = directiveValue(storageText, u"key"_s)) {
    if (value->isEmpty()) return std::nullopt;
    return value;
  }
  return songKey;
}

QString keyPillLabel(const std::optional<QString>& keyText) {
  return keyText && !keyText->isEmpty() ? u"Key "_s + *keyText : u"Key"_s;
}

// Only the root decides: text that Chord::parse finds a root in passes, whatever follows it. A
// missing or empty key is no reason to warn.
std::optional<QString> keyPillWarning(const std::optional<QString>& storageKey) {
  if (!storageKey || storageKey->isEmpty()) return std::nullopt;
  if (Chord::parse(*storageKey).root()) return std::nullopt;
  return u"Doesn't look like a standard key, but you can save it anyway"_s;
}

namespace {

// Takes ASCII digits only, so "+120", "120.5" and " 120" give none. Digits too many for 64 bits
// give none as well, through `ok`.
std::optional<qint64> wholeNumber(const QString& text) {
  if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
    return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

// "120" becomes "120 bpm" and "0120" does too, since the number is printed afresh; text such as
// "Allegro" is shown as it stands.
QString tempoPillLabel(const std::optional<QString>& tempoText) {
  if (!tempoText || tempoText->isEmpty()) return u"Tempo"_s;
  if (const std::optional<qint64> bpm = wholeNumber(*tempoText)) return QString::number(*bpm) + u" bpm"_s;
  return *tempoText;
}

// Uses the same test as tempoPillLabel, so a pill that reads "bpm" never carries this warning.
std::optional<QString> tempoPillWarning(const std::optional<QString>& tempoText) {
  if (!tempoText || tempoText->isEmpty() || wholeNumber(*tempoText)) return std::nullopt;
  return u"Doesn't look like a valid tempo, but you can save it anyway"_s;
}

QString capoPillLabel(int capo) { return capo != 0 ? u"Capo "_s + QString::number(capo) : u"Capo"_s; }

QString tagsPillLabel(const QString& tags) {
  const qsizetype count = parseTagsText(tags).size();
  if (count == 0) return u"Tags"_s;
  if (count == 1) return u"1 tag"_s;
  return QString::number(count) + u" tags"_s;
}

// A title of nothing but white space counts as empty and gets the fallback.
QString editorTopBarTitle(const QString& title, bool existingSong) {
  const QString line = normalizeSingleLineText(title).trimmed();
  if (!line.isEmpty()) return line;
  return existingSong ? u"Edit Song"_s : u"New Song"_s;
}

// The bracketed note goes first, then the endings, and the blanks are folded last because the
// removals can leave gaps. "Song (feat. X)  - Remastered 2011" becomes "Song  - Remastered 2011",
// then "Song".
QString cleanYoutubeSearchPart(const QString& text) {
  // One set per thread: a pattern is not shared across threads.
  thread_local const EcmaRegex featuring(u"\\s*\\((feat\\.?|ft\\.?)[^)]*\\)"_s, {.caseInsensitive = true});
  thread_local const EcmaRegex remastered(u"\\s*-\\s*remastered\\b.*$"_s, {.caseInsensitive = true});
  // The word boundary keeps "Song - Lively" whole, while "Song - Live at Home" is cut at the dash.
  thread_local const EcmaRegex live(u"\\s*-\\s*live\\b.*$"_s, {.caseInsensitive = true});
  thread_local const EcmaRegex blanks(u"\\s+"_s);
  QString part = text.trimmed();
  part = featuring.replaceAll(part, QString());
  part = remastered.replaceAll(part, QString());
  part = live.replaceAll(part, QString());
  part = blanks.replaceAll(part, u" "_s);
  return part.trimmed();
}

QString youtubeSearchQuery(const QString& artist, const QString& title) {
  QStringList parts;
  for (const QString& part : {cleanYoutubeSearchPart(artist), cleanYoutubeSearchPart(title)}) {
    if (!part.isEmpty()) parts << part;
  }
  return parts.join(u' ');
}

// The query is percent-encoded before it enters QUrlQuery, which would leave a plain "+" alone and
// so have it read as a blank. "A&B + C" goes in as "A%26B%20%2B%20C", and the "&" cannot start
// another parameter.
QString youtubeSearchAddress(const QString& query) {
  QUrl url(u"https://www.youtube.com/results"_s);
  QUrlQuery parameters;
  parameters.addQueryItem(u"search_query"_s, QString::fromLatin1(QUrl::toPercentEncoding(query)));
  url.setQuery(parameters.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

// "My Song.v2.pro" gives "My Song.v2"; ".pro" and a name without a dot stay whole.
QString titleFromFileName(const QString& fileName) {
  const qsizetype dot = fileName.lastIndexOf(u'.');
  return (dot > 0 ? fileName.left(dot) : fileName).trimmed();
}

// Only the field is trimmed for the comparison, and on a match the harvested text is returned, so
// blanks around the old link disappear.
HarvestDecision harvestedOrKept(const std::optional<QString>& field, const std::optional<QString>& harvested) {
  if (!harvested) return {field, false};
  if (!field || field->trimmed().isEmpty() || field->trimmed() == *harvested) return {harvested, false};
  return {field, true};
}

// An unchanged harvest returns the fields as they came, with no message. Otherwise the message is
// put together in a fixed order: the dropped audio link, the rejected directives, then the
// conflicts.
HarvestOutcome applyReferenceHarvest(const ReferenceLinkHarvest& harvest, const std::optional<QString>& spotifyUrl,
                                     const std::optional<QString>& youtubeUrl, const std::optional<QString>& audioUrl) {
  HarvestOutcome out{spotifyUrl, youtubeUrl, audioUrl, QString()};
  if (!harvest.changed) return out;
  QStringList conflicts;
  const HarvestDecision spotify = harvestedOrKept(spotifyUrl, harvest.spotifyUrl);
  out.spotifyUrl = spotify.value;
  if (spotify.conflict) conflicts << u"x_spotify"_s;
  const HarvestDecision youtube = harvestedOrKept(youtubeUrl, harvest.youtubeUrl);
  out.youtubeUrl = youtube.value;
  if (youtube.conflict) conflicts << u"x_youtube"_s;
  bool audioDropped = false;
  // A refused audio link skips harvestedOrKept, so the field keeps its value and x_audio is not
  // reported as a conflict too.
  if (harvest.audioUrl && audioUrlRejection(*harvest.audioUrl)) {
    audioDropped = true;
  } else {
    const HarvestDecision audio = harvestedOrKept(audioUrl, harvest.audioUrl);
    out.audioUrl = audio.value;
    if (audio.conflict) conflicts << u"x_audio"_s;
  }
  auto braced = [](const QStringList& names) {
    QStringList out;
    for (const QString& name : names) out << u'{' + name + u'}';
    return out.join(u", "_s);
  };
  QStringList parts;
  if (audioDropped) {
    parts << u"Removed {x_audio} - a YouTube or Spotify link belongs on its own button, not the Audio URL."_s;
  }
  if (!harvest.rejected.isEmpty()) parts << u"Removed "_s + braced(harvest.rejected) + u" - that isn't a link."_s;
  // One conflict is named by its kind of link; several share one sentence, such as "Removed
  // {x_spotify}, {x_youtube} - this song already has those links."
  if (conflicts.size() == 1) {
    const QString& name = conflicts.first();
    const QString what = name == u"x_spotify"_s   ? u"a Spotify link"_s
                         : name == u"x_youtube"_s ? u"a YouTube link"_s
                                                  : u"an Audio URL"_s;
    parts << u"Removed {"_s + name + u"} - this song already has "_s + what + u'.';
  } else if (conflicts.size() > 1) {
    parts << u"Removed "_s + braced(conflicts) + u" - this song already has those links."_s;
  }
  out.message = parts.join(u' ');
  return out;
}

}  // namespace qv
