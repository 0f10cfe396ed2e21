#pragma once

// The chart service's pages read as plain values: a search page becomes a
// list of hits, a chart page a sheet whose content is chord-over-lyrics
// text. Every page carries its data as HTML-escaped JSON in the
// data-content attribute of a div whose class holds the word js-store.
//
// Pure functions of their text; no state, nothing thrown. Any thread: the
// callers run the parsers on a short-lived worker.

#include "import/import_hosts.h"
#include "import/ug_sheet_type.h"

#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace qv {

enum class UgParseOutcome { ok, parseFailed };

// A parse's outcome; `value` is present exactly when the outcome is ok.
template <class T>
struct UgParseResult {
  UgParseOutcome outcome = UgParseOutcome::parseFailed;
  std::optional<T> value;

  static UgParseResult failed() { return {}; }
  static UgParseResult ok(T value) { return {UgParseOutcome::ok, std::move(value)}; }
};

// One search hit.
struct UgResult {
  QString title;   // the song's name, entities decoded, not trimmed
  QString artist;  // the artist's name, entities decoded, not trimmed
  UgSheetType type = UgSheetType::chords;
  double rating = 0;
  qint64 votes = 0;
  qint64 version = 1;  // the service's number of this chart of the song
  QUrl tabUrl;         // https, on a host of the service's domain

  friend bool operator==(const UgResult&, const UgResult&) = default;
};

// One fetched chart.
struct UgSheet {
  QString title;               // decoded and trimmed; "" when absent
  QString artist;              // decoded and trimmed; "" when absent
  std::optional<QString> key;  // the chart's tonality, decoded and trimmed (even to ""); none when absent
  std::optional<int> capo;     // the capo fret; none when absent or below 1
  QString content;             // the chart text, cleaned (cleanUgContent)

  friend bool operator==(const UgSheet&, const UgSheet&) = default;
};

// The hits of a search page in the page's order, possibly none. An entry is
// skipped unless it is an object of a known "type", "public" access, text
// names and an https "tab_url" on a host of `domain`. The page fails when
// it has no store, or its "page" → "data" → "results" is no list.
UgParseResult<QList<UgResult>> parseSearch(const QString& page, QStringView domain = kChartServiceHost);

// The sheet of a chart page; fails when the store, "page" → "data" → "tab",
// "tab_view" → "wiki_tab" → "content" (a text) is missing, or a song or
// artist name is neither text nor null.
UgParseResult<UgSheet> parseSheet(const QString& page);

// True when `host` is `domain` or ends with "." + `domain`.
bool ugHostBelongsToSite(QStringView host, QStringView domain);

// The service's refusal and challenge pages: false when the body holds a
// js-store div; else true when it holds "cf-chl-", "captcha" or "just a
// moment" in any case.
bool ugLooksChallenged(QStringView body);

// The HTML-escaped value of the first js-store div's data-content
// attribute, still escaped; none without one. Linear in the page's length.
std::optional<QString> findUgStoreAttribute(QStringView page);

// Replaces the numeric character references of code points up to U+10FFFF
// (surrogates excepted) and the named references of the Latin-1 range plus
// amp, lt, gt, quot, apos, ndash, mdash, lsquo, rsquo, ldquo, rdquo, bull,
// hellip and trade (names case-sensitive). Any other reference stays as it
// is, however many digits it has.
QString decodeHtmlEntities(QStringView text);

// The chart text of a page as plain chord-over-lyrics: chord and tab
// markers removed, entities decoded, line ends made "\n", trailing spaces
// and tabs cut from every line, and the empty lines at both ends dropped.
QString cleanUgContent(QStringView content);

}  // namespace qv
