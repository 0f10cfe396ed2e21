#pragma once

// The chart-service picker: a searchable, keyboard-driven dialog over the
// service's search. The user types a song or artist, picks a sheet type
// (remembered on the device), previews any result beside the list (wide
// windows) or in its place, and takes one with Enter; the last row always
// offers a web search instead. Pages are fetched through the editor's
// client and parsed on a short-lived worker; every text from a page is
// shown as plain text.
//
// Searches are debounced by 400 ms and serialised: one runs at a time, and
// only the newest query typed meanwhile is searched afterwards; an answer
// for an older query never replaces the list, and nothing touches the
// dialog once it closed. One sheet fetch runs at a time.
//
// Thread: the UI thread; parsing on workers.

#include "import/ultimate_guitar.h"
#include "import/ultimate_guitar_client.h"
#include "settings/shared_preferences.h"

#include <qcoro/qcorotask.h>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QWidget;

namespace qv {

class OneShotTimers;

inline constexpr char kUgSheetTypePreference[] = "ultimate_guitar_sheet_type";
inline constexpr int kUgSearchDebounceMs = 400;
inline constexpr int kUgMaxResultRows = 30;
inline constexpr int kUgPickerHeight = 460;
inline constexpr int kUgWideLayoutWidth = 920;
// The dialog's change of width between one pane and two.
inline constexpr int kUgWidthAnimationMs = 150;

struct UltimateGuitarPickerResult {
  UgSheet sheet;
};

// What the picker fetches with: the editor's client, or a test's fake.
struct UgPickerClient {
  std::function<QCoro::Task<UgFetchResult>(QString query)> search;
  std::function<QCoro::Task<UgFetchResult>(QUrl address)> fetchSheet;
  // The service's domain: the results' addresses must lie on it, and only
  // https addresses on it are opened in the browser.
  QString domain;

  // Over a shared client of `site`.
  static UgPickerClient over(std::shared_ptr<UltimateGuitarClient> client, const UgSite& site);
};

struct UltimateGuitarPickerOptions {
  // The device preferences the sheet type is remembered in.
  PreferencesSource preferences;
  // The search debounce; nullptr for systemTimers().
  OneShotTimers* timers = nullptr;
};

// The names remembered for the sheet types: "chords", "tab", "bass",
// "ukulele", "drums".
QString ugSheetTypePreferenceName(UgSheetType type);
std::optional<UgSheetType> ugSheetTypeFromPreferenceName(const QString& name);

// "12,345": a comma every three digits, whatever the locale.
QString ugFormatVotes(qint64 votes);
// "title v3" from version 2 on; the title alone before.
QString ugResultTitle(const UgResult& result);
// "artist · ★4.6 (12,345 votes)", one decimal whatever the locale.
QString ugResultDetails(const UgResult& result);
// Whether the browser may be sent to `address`: https on `domain` or one
// of its subdomains.
bool ugOpensInBrowser(const QUrl& address, const QString& domain);

// Opens the picker on the navigator above `context`; the chosen sheet, or
// none (cancelled, the web row, a page opened in the browser). `webSearch`
// gets the query as typed when the web row is chosen; `reportOutcome` one
// word per fetch: "ok", "blocked", "timeout", "parse_failed", "no_results".
QCoro::Task<std::optional<UltimateGuitarPickerResult>> showUltimateGuitarPickerDialog(
    QWidget* context, UgPickerClient client, QString initialQuery, std::function<void(QString query)> webSearch,
    std::function<void(QString outcome)> reportOutcome, UltimateGuitarPickerOptions options);

}  // namespace qv
