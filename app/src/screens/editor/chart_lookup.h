#pragma once

// The song editor's chart lookup: Ctrl+F (the Find chords pill, the menu
// item) imports a chart from the chart service through its picker, keeping
// the key, capo and tempo the song already has; with the service switched
// off by the update manifest, or through Ctrl+L, it opens a web search for
// the song's chords and lyrics instead. Every label of the command follows
// the switch, loaded once when the editor opens.
//
// Thread: the UI thread. After every wait (the switch, the picker, the
// question) the lookup checks that the editor is still shown.

#include "import/ultimate_guitar.h"
#include "import/ultimate_guitar_client.h"
#include "keyboard/shortcut_entry.h"
#include "screens/editor/ultimate_guitar_picker.h"
#include "settings/shared_preferences.h"
#include "updates/update_manifest.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace qv {

class OneShotTimers;
class SongEditScreen;

// What the editor's lookup is made with.
struct ChartLookupOptions {
  // The chart service's client: the production site unless a test points
  // it elsewhere.
  UltimateGuitarClient::Options client{};
  // The update manifest; the build's when none.
  std::optional<ManifestClient> manifest{};
  // Where the picker remembers its sheet type; none: not remembered.
  PreferencesSource preferences{};
  // The picker's debounce; nullptr for systemTimers().
  OneShotTimers* timers = nullptr;
};

// What the song holds that the imported chart must keep.
struct ChartLookupForm {
  bool titleBlank = true;
  bool artistBlank = true;
  // The key as stored; none when the song has none.
  std::optional<QString> songKey;
  std::optional<QString> tempo;
  // The current chart's {capo} value.
  std::optional<QString> capo;
};

// The chart to import for `sheet`: header lines for a blank title or
// artist, the sheet's key when the song has none and its capo when its
// content holds no {capo: line, then the content; the song's own capo and
// tempo set over it.
QString chartLookupText(const UgSheet& sheet, const ChartLookupForm& form);

// The web search's terms: the query when given, else the quoted title and
// the artist (each when not blank), then "(chords OR chordpro OR lyrics OR
// genius)".
QString chordsLyricsSearchTerms(const std::optional<QString>& query, const QString& title, const QString& artist);
// https://www.google.com/search with the terms as "q", encoded by QUrlQuery.
QUrl chordsLyricsSearchUrl(const QString& terms);

class ChartLookup final : public QObject {
  Q_OBJECT
 public:
  ChartLookup(SongEditScreen& screen, ChartLookupOptions options);
  ~ChartLookup() override;

  // Loads the switch; once, when the editor opens.
  void start();
  bool ugImportEnabled() const { return ugImportEnabled_; }
  // "Import from Ultimate Guitar" or "Find chords & lyrics".
  QString commandLabel() const;
  // The Ctrl+F sentence of the chart field's hint.
  QString findLyricsHint() const;
  // The Ctrl+F row of the editor's shortcut list.
  ShortcutEntry ultimateGuitarShortcut();

  QCoro::Task<> findLyrics();
  QCoro::Task<> findLyricsOnWeb(std::optional<QString> query = std::nullopt);

  // Told when the switch turned out other than assumed.
  std::function<void()> onSwitchChanged;

 private:
  QCoro::Task<> loadUgImportSwitch();
  bool shown() const;
  void showHint() const;
  void applyImport(const QString& text, const std::optional<QString>& songKey);

  QPointer<SongEditScreen> screen_;
  ChartLookupOptions options_;
  bool ugImportEnabled_ = true;
  bool switchLoaded_ = false;
  bool started_ = false;
  std::shared_ptr<UltimateGuitarClient> ugClient_;
};

}  // namespace qv
