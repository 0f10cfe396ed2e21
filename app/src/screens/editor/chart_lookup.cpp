/*
 * Looks up a chart for the song in the editor, through the service's picker or by a web search, as
 * a switch read asynchronously decides. findLyrics waits for the switch if it is not loaded yet,
 * then runs the picker, the replace question and the import in that order. The service is assumed
 * to be on until the switch is read, and onSwitchChanged reports a different answer. This object
 * is a child of the screen and goes away with it, so the coroutines that wait and then use members
 * hold a QPointer to it and test that first.
 */
#include "screens/editor/chart_lookup.h"

#include "chordpro/metadata_edit.h"
#include "core/background_task.h"
#include "keyboard/key_texts.h"
#include "menu/keyboard_dialogs.h"
#include "screens/editor/song_edit_screen.h"
#include "ui/launch_external_url.h"
#include "ui/widgets/message_bar_host.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace qv {

namespace {

constexpr std::chrono::milliseconds kLookupHintDuration{4000};

bool blank(const std::optional<QString>& value) { return !value || value->trimmed().isEmpty(); }

// Matches "{Capo: 3}" with any indentation, but not "{capo 3}", because the colon is part of the
// prefix.
bool holdsCapoLine(const QString& content) {
  for (QStringView line : QStringView(content).split(u'\n')) {
    if (line.trimmed().startsWith(u"{capo:", Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

// The song's own capo and tempo go in last, so they win over the sheet's. With a sheet capo of 2
// and a song capo of 4, the text first gets "{capo: 2}" and then has 4 set over it.
QString chartLookupText(const UgSheet& sheet, const ChartLookupForm& form) {
  QStringList lines;
  if (form.titleBlank && !sheet.title.isEmpty()) lines << u"{title: "_s + sheet.title + u'}';
  if (form.artistBlank && !sheet.artist.isEmpty()) lines << u"{artist: "_s + sheet.artist + u'}';
  if (!blank(sheet.key) && blank(form.songKey)) lines << u"{key: "_s + *sheet.key + u'}';
  if (sheet.capo && !holdsCapoLine(sheet.content)) lines << u"{capo: "_s + QString::number(*sheet.capo) + u'}';
  lines << sheet.content;
  QString text = lines.join(u'\n');
  if (!blank(form.capo)) text = setMetadataDirective(text, u"capo"_s, form.capo->trimmed());
  if (!blank(form.tempo)) text = setMetadataDirective(text, u"tempo"_s, form.tempo->trimmed());
  return text;
}

// A given query is used as it is, without quotes, and title and artist are ignored. Otherwise
// title Blue Road and artist Harbor give: "Blue Road" Harbor (chords OR chordpro OR lyrics OR
// genius).
QString chordsLyricsSearchTerms(const std::optional<QString>& query, const QString& title, const QString& artist) {
  QStringList terms;
  if (query) {
    terms << *query;
  } else {
    if (!title.trimmed().isEmpty()) terms << u'"' + title.trimmed() + u'"';
    if (!artist.trimmed().isEmpty()) terms << artist.trimmed();
  }
  terms << u"(chords OR chordpro OR lyrics OR genius)"_s;
  return terms.join(u' ');
}

QUrl chordsLyricsSearchUrl(const QString& terms) {
  QUrl url(u"https://www.google.com/search"_s);
  QUrlQuery query;
  // Encoded in full, so that no character of a title can end the value or
  // add a parameter.
  query.addQueryItem(u"q"_s, QString::fromLatin1(QUrl::toPercentEncoding(terms)));
  url.setQuery(query);
  return url;
}

ChartLookup::ChartLookup(SongEditScreen& screen, ChartLookupOptions options)
    : QObject(&screen), screen_(&screen), options_(std::move(options)) {}

ChartLookup::~ChartLookup() {
  // The picker is given this shared client too, so dropping the pointer here need not end it;
  // close is called outright.
  if (ugClient_) ugClient_->close();
}

void ChartLookup::start() {
  if (started_) return;
  started_ = true;
  runDetached(this, u"Chart service switch"_s, loadUgImportSwitch());
}

// Read from the switch at each call, so whoever shows the label has to ask again after
// onSwitchChanged.
QString ChartLookup::commandLabel() const {
  return ugImportEnabled_ ? u"Import from Ultimate Guitar"_s : u"Find chords & lyrics"_s;
}

QString ChartLookup::findLyricsHint() const {
  return ugImportEnabled_ ? u"Ctrl+F imports this song's chart from Ultimate Guitar."_s
                          : u"Ctrl+F looks up this song's chords and lyrics on the web."_s;
}

ShortcutEntry ChartLookup::ultimateGuitarShortcut() {
  ShortcutEntry entry;
  entry.activators = {primaryActivator(Qt::Key_F)};
  entry.keysLabel = primaryCombo(u"F"_s);
  entry.description = commandLabel();
  entry.intent = CallbackIntent;
  // The shortcut entry may be kept longer than this object, so the callback holds it weakly.
  entry.callback = [self = QPointer<ChartLookup>(this)] {
    if (self) runDetached(self, u"Chart lookup"_s, self->findLyrics());
  };
  return entry;
}

// A screen already destroyed counts as not shown, so after this returns true screen_ can be
// dereferenced until the next wait.
bool ChartLookup::shown() const { return screen_ && screen_->isVisible(); }

void ChartLookup::showHint() const {
  if (MessageBarHost* host = screen_ ? MessageBarHost::of(screen_) : nullptr) {
    host->showMessage(u"Enter a title or artist first"_s, kLookupHintDuration);
  }
}

QCoro::Task<> ChartLookup::loadUgImportSwitch() {
  QPointer<ChartLookup> self(this);
  const bool enabled = co_await isUgImportEnabled(options_.manifest);
  if (!self) co_return;
  // Set before the early return below, so that a later findLyrics does not wait for the switch
  // again.
  switchLoaded_ = true;
  if (!shown() || enabled == ugImportEnabled_) co_return;
  ugImportEnabled_ = enabled;
  if (onSwitchChanged) onSwitchChanged();
}

QCoro::Task<> ChartLookup::findLyrics() {
  QPointer<ChartLookup> self(this);
  if (!switchLoaded_) {
    // The editor started the load; a lookup before it ends waits for the
    // same (once-per-process) manifest answer.
    const bool enabled = co_await isUgImportEnabled(options_.manifest);
    if (!self) co_return;
    // The load begun by start may have finished during this wait; checking again keeps the change
    // from being reported twice.
    if (!switchLoaded_) {
      switchLoaded_ = true;
      if (enabled != ugImportEnabled_) {
        ugImportEnabled_ = enabled;
        if (onSwitchChanged && shown()) onSwitchChanged();
      }
    }
  }
  if (!shown()) co_return;
  SongEditScreen& screen = *screen_;
  if (!ugImportEnabled_) {
    if (screen.title().trimmed().isEmpty() && screen.artist().trimmed().isEmpty()) {
      showHint();
      co_return;
    }
    co_await findLyricsOnWeb();
    co_return;
  }
  // The outer trim drops the space left by a blank title or artist. With both blank the picker
  // opens on an empty query, whereas the web path shows the hint.
  const QString query = (screen.title().trimmed() + u' ' + screen.artist().trimmed()).trimmed();
  if (!ugClient_) ugClient_ = std::make_shared<UltimateGuitarClient>(options_.client);
  // The picker calls this as a plain function and cannot await it, so the search runs detached.
  std::function<void(QString)> webSearch = [self](QString webQuery) {
    if (self) runDetached(self, u"Chords and lyrics on the web"_s, self->findLyricsOnWeb(webQuery));
  };
  QCoro::Task<std::optional<UltimateGuitarPickerResult>> picking = showUltimateGuitarPickerDialog(
      screen_, UgPickerClient::over(ugClient_, options_.client.site), query, std::move(webSearch), [](QString) {},
      UltimateGuitarPickerOptions{.preferences = options_.preferences, .timers = options_.timers});
  std::optional<UltimateGuitarPickerResult> picked = co_await std::move(picking);
  if (!self || !picked || !shown()) co_return;
  // A new song or a blank chart is overwritten without a question.
  if (!screen_->isNewSong() && !screen_->chartText().trimmed().isEmpty()) {
    const bool replace =
        co_await showKeyboardConfirmDialog(screen_, u"Replace"_s, u"Replace the current chart?"_s,
                                           {.message = u"The imported chart will replace the current chart."_s});
    if (!self || !replace || !shown()) co_return;
  }
  ChartLookupForm form;
  // Read after the last wait, so the form reflects the fields as they are at the import, not as
  // they were when the lookup began.
  form.titleBlank = screen_->title().trimmed().isEmpty();
  form.artistBlank = screen_->artist().trimmed().isEmpty();
  form.songKey = screen_->storageKey();
  form.tempo = screen_->tempoText();
  form.capo = directiveValue(screen_->chartText(), u"capo"_s);
  applyImport(chartLookupText(picked->sheet, form), form.songKey);
}

void ChartLookup::applyImport(const QString& text, const std::optional<QString>& songKey) {
  // Sheets from the service are in standard notation: no reading note.
  ChartImportOptions options;
  options.forced = DetectedFormat::ultimateGuitar;
  options.standardSource = true;
  options.keptKey = songKey;
  screen_->applyChartImport(DetectedFormat::ultimateGuitar, text, std::move(options));
}

// The query is taken by value because a reference could dangle once the coroutine suspends. Given
// a query, even a blank one, the hint is skipped.
QCoro::Task<> ChartLookup::findLyricsOnWeb(std::optional<QString> query) {
  if (!screen_) co_return;
  const QString title = screen_->title();
  const QString artist = screen_->artist();
  if (!query && title.trimmed().isEmpty() && artist.trimmed().isEmpty()) {
    showHint();
    co_return;
  }
  const QUrl url = chordsLyricsSearchUrl(chordsLyricsSearchTerms(query, title, artist));
  co_await launchExternalUrl(screen_, url.toString(QUrl::FullyEncoded));
}

}  // namespace qv
