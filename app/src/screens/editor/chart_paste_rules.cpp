/*
 * Works out what an edit put into the chart text by comparing the text before and after. The
 * common start and end of the two bound the changed middle; freshImportFromEdit uses them to
 * decide whether a paste should be read as a new chart, and refusesSameClipboardPaste tests for
 * the clipboard spliced over the selection. The functions keep no state.
 */
#include "screens/editor/chart_paste_rules.h"

#include <algorithm>

namespace qv {

namespace {

// The limit must not exceed either length, since the characters are indexed unchecked; the suffix
// version needs the same.
qsizetype commonPrefixUpTo(const QString& a, const QString& b, qsizetype limit) {
  qsizetype p = 0;
  while (p < limit && a[p] == b[p]) ++p;
  return p;
}

qsizetype commonSuffixUpTo(const QString& a, const QString& b, qsizetype limit) {
  qsizetype s = 0;
  while (s < limit && a[a.size() - 1 - s] == b[b.size() - 1 - s]) ++s;
  return s;
}

QString withoutLineBreaks(QString text) {
  text.remove(u'\r');
  text.remove(u'\n');
  return text;
}

bool isLinkFormat(DetectedFormat format) {
  return format == DetectedFormat::spotifyLink || format == DetectedFormat::youtubeLink ||
         format == DetectedFormat::youtubePlaylist;
}

}  // namespace

qsizetype insertedCharacterCount(const QString& before, const QString& after) {
  const qsizetype p = commonPrefixUpTo(before, after, std::min(before.size(), after.size()));
  // The suffix may use only what the prefix left, so no character counts twice: "aa" to "aaa"
  // gives prefix 2, suffix 0 and one inserted character.
  const qsizetype s = commonSuffixUpTo(before, after, std::min(before.size() - p, after.size() - p));
  return after.size() - p - s;
}

// The side measured first takes any characters both could claim. For body "aa" and text "aaa",
// prefix first gives 2 and 0, suffix first 0 and 2.
SpliceBounds spliceBounds(const QString& body, const QString& text, bool prefixFirst) {
  const qsizetype n = std::min(body.size(), text.size());
  SpliceBounds bounds;
  if (prefixFirst) {
    bounds.prefix = commonPrefixUpTo(body, text, n);
    bounds.suffix = commonSuffixUpTo(body, text, n - bounds.prefix);
  } else {
    bounds.suffix = commonSuffixUpTo(body, text, n);
    bounds.prefix = commonPrefixUpTo(body, text, n - bounds.suffix);
  }
  return bounds;
}

std::optional<QString> freshImportFromEdit(const QString& body, const QString& text, qsizetype cursor) {
  if (body.isEmpty()) return std::nullopt;
  const SpliceBounds prefixFirst = spliceBounds(body, text, true);
  const SpliceBounds suffixFirst = spliceBounds(body, text, false);
  qsizetype start = prefixFirst.prefix;
  qsizetype kept = prefixFirst.suffix;
  if (prefixFirst != suffixFirst) {
    // Repeated text around the edit makes the bounds ambiguous; the cursor
    // (at the end of the insertion) settles where it began.
    if (prefixFirst.prefix + prefixFirst.suffix != body.size() ||
        suffixFirst.prefix + suffixFirst.suffix != body.size())
      return std::nullopt;
    // For "aa" to "aaa" with the cursor at 2, the insertion began at 2 - 1 = 1, within the allowed
    // 0 to 2, leaving one kept character after it.
    start = cursor - (text.size() - body.size());
    if (start < suffixFirst.prefix || start > prefixFirst.prefix) return std::nullopt;
    kept = body.size() - start;
  }
  const qsizetype insertedLength = text.size() - start - kept;
  if (insertedLength <= 0) return std::nullopt;
  QString inserted = text.mid(start, insertedLength);
  if (!inserted.contains(u'\n')) return std::nullopt;
  // Part of the body was replaced. For a body of 200, 20 kept characters make it an edit, while
  // with 19 the whole text is examined as the import.
  if (start + kept != body.size()) {
    // A tenth or more of the auto-filled chart left standing: an edit.
    if ((start + kept) * 10 >= body.size()) return std::nullopt;
    inserted = text;
  }
  const DetectedFormat format = detectFormat(inserted);
  if (!isConfidentlyDetected(format) || isLinkFormat(format)) return std::nullopt;
  return inserted;
}

bool refusesSameClipboardPaste(const QString& clipboardRaw, const QString& oldText, qsizetype selectionStart,
                               qsizetype selectionEnd, const QString& newText) {
  const QString raw = withoutLineBreaks(clipboardRaw);
  if (raw.isEmpty() || selectionStart < 0 || selectionEnd < 0) return false;
  // The selection may run in either direction and may reach past the old text, so its ends are
  // ordered and clamped.
  const qsizetype from = std::min({selectionStart, selectionEnd, oldText.size()});
  const qsizetype to = std::min(std::max(selectionStart, selectionEnd), oldText.size());
  const QString before = oldText.left(from);
  const QString after = oldText.mid(to);
  // Keeps the two parts from matching the same characters: with "a" on both sides, a new text of
  // just "a" would pass both tests below.
  if (newText.size() < before.size() + after.size() + raw.size()) return false;
  if (!newText.startsWith(before) || !newText.endsWith(after)) return false;
  // Line breaks are dropped on both sides, so a clipboard with "\r\n" still equals inserted text
  // with "\n".
  return withoutLineBreaks(newText.mid(before.size(), newText.size() - before.size() - after.size())) == raw;
}

}  // namespace qv
