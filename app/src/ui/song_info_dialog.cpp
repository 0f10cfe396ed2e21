/*
 * Turns a song's history fields into rows of text, lays them out as a widget and shows that widget
 * in a dialog. songInfoRows() decides which rows there are and what they say; SongInfoDialog only
 * draws them. showSongInfoDialog() wraps the widget in a dialog route and acts on the answer after
 * the route has ended. User ids become names through a roster, which songInfoMembers() can fetch
 * beforehand and which may be empty.
 */
#include "ui/song_info_dialog.h"

#include "band/actor_label.h"
#include "core/errors.h"
#include "core/first_value.h"
#include "core/log.h"
#include "records/local_identity.h"
#include "sync/remote/remote_entity_store.h"
#include "ui/dialog_route.h"
#include "ui/qv_dialog.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/help_glyph.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qv {
namespace {

const QString kSongInfoUnknown = QStringLiteral("Unknown (song predates history)");

// A missing id and an empty one both count as unknown; any other id is resolved against the
// roster.
QString songInfoActor(const std::optional<QString>& userId, const QList<BandMemberInfo>& roster) {
  if (!userId || userId->isEmpty()) return kSongInfoUnknown;
  return resolveActorLabel(*userId, roster);
}

// With a device the text reads like "Ann, on Tablet". The device is added even when the user is
// unknown.
QString songInfoActorDevice(const std::optional<QString>& userId, const std::optional<QString>& device,
                            const QList<BandMemberInfo>& roster) {
  QString text = songInfoActor(userId, roster);
  if (device && !device->isEmpty()) text += QStringLiteral(", on ") + *device;
  return text;
}

// updatedBy is a plain string whose empty value means nobody; as an optional it fits the same
// helpers as createdBy.
std::optional<QString> songInfoUpdater(const Song& song) {
  if (song.updatedBy.isEmpty()) return std::nullopt;
  return song.updatedBy;
}

// Plain text: titles, names and device labels come from other members.
QLabel* songInfoText(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Shows the viewer's local time, with English month names whatever the locale. Needs a valid
// `when`, since its month, less one, is the index into the table.
QString formatSongInfoDate(const QDateTime& when) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDateTime local = when.toLocalTime();
  const QDate date = local.date();
  const QTime time = local.time();
  // Twelve-hour clock: 0 and 12 both give 12, and 13 gives 1.
  const int hour = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
  // Each arg() fills the lowest marker still left, so the order of the calls is the order of the
  // markers. The minute is padded to two digits: 13:05 ends as "1:05 pm", 0:05 as "12:05 am".
  return QStringLiteral("%1 %2, %3, %4:%5 %6")
      .arg(QLatin1String(months[date.month() - 1]))
      .arg(date.day())
      .arg(date.year())
      .arg(hour)
      .arg(time.minute(), 2, 10, QLatin1Char('0'))
      .arg(time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

std::vector<SongInfoRow> songInfoRows(const Song& song, const std::optional<Song>& original,
                                      const QList<BandMemberInfo>& roster) {
  std::vector<SongInfoRow> rows;
  // Only a copy split off by a conflict gets these two rows. The original may be gone, and then a
  // fixed text stands in for its title.
  if (song.conflictOf) {
    SongInfoRow split{.label = QStringLiteral("Split from"),
                      .value = original ? original->title : QStringLiteral("original no longer in the library")};
    if (song.createdAt) {
      // Two lines: "set aside" with the date, then "on Tablet, when two edits met", or just "when
      // two edits met" if the device is not known.
      QString detail = QStringLiteral("set aside ") + formatSongInfoDate(*song.createdAt) + QLatin1Char('\n');
      if (song.createdDevice && !song.createdDevice->isEmpty()) {
        detail += QStringLiteral("on ") + *song.createdDevice + QStringLiteral(", ");
      }
      split.detail = detail + QStringLiteral("when two edits met");
    }
    rows.push_back(std::move(split));
    // Names who last updated this copy; the gap sets the conflict rows apart from the ordinary
    // ones below.
    rows.push_back({.label = QStringLiteral("Chart by"),
                    .value = songInfoActor(songInfoUpdater(song), roster) + QStringLiteral("  (this copy's chart)"),
                    .gapAfter = true});
  }
  if (song.createdAt) {
    rows.push_back({.label = QStringLiteral("Created"),
                    .value = formatSongInfoDate(*song.createdAt),
                    .detail = songInfoActorDevice(song.createdBy, song.createdDevice, roster)});
  } else {
    // Without a creation time the row has no detail, even if a creator or device is recorded.
    rows.push_back({.label = QStringLiteral("Created"), .value = kSongInfoUnknown});
  }
  // A song without a chart time falls back to updatedAt, so this row and "Last saved" then show
  // the same moment.
  rows.push_back({.label = QStringLiteral("Chart edited"),
                  .value = formatSongInfoDate(song.chartUpdatedAt.value_or(song.updatedAt)),
                  .detail = songInfoActorDevice(songInfoUpdater(song), song.updatedDevice, roster)});
  rows.push_back({.label = QStringLiteral("Last saved"),
                  .value = formatSongInfoDate(song.updatedAt),
                  .help = QStringLiteral("Chart edited is when the lyrics or chords last changed, and who changed "
                                         "them.\nLast saved is when anything about this song last changed: title, "
                                         "artist, key, tempo, tags, links or art.\nA tempo nudge or a rename moves "
                                         "Last saved but not Chart edited, so the two dates are often different.")});
  return rows;
}

SongInfoDialog::SongInfoDialog(const Song& song, const std::optional<Song>& original,
                               const QList<BandMemberInfo>& roster, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("song-info"));
  // Looked up from the parent and read once: the muted colour does not follow a later theme
  // change. Without a theme it is grey.
  const AppTheme* theme = findThemeOf(parent);
  const QColor muted = theme ? theme->scheme.onSurfaceVariant : QColor(Qt::gray);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  QLabel* heading = songInfoText(song.title, this);
  heading->setObjectName(QStringLiteral("songInfoTitle"));
  QFont bold = heading->font();
  bold.setBold(true);
  // Relative to the inherited font: 10 points become 11.5.
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  heading->setFont(bold);
  column->addWidget(heading);
  for (const SongInfoRow& row : songInfoRows(song, original, roster)) {
    auto* line = new QWidget(this);
    line->setObjectName(QStringLiteral("songInfoRow"));
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(0);
    auto* labelColumn = new QWidget(line);
    // Every row has its own layout, so only this fixed width lines the values up in one column.
    labelColumn->setFixedWidth(kLabelWidth);
    auto* labelRow = new QHBoxLayout(labelColumn);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(2);
    QLabel* label = songInfoText(row.label, labelColumn);
    // Undoes the wrapping that songInfoText() turns on, so the label stays on one line.
    label->setWordWrap(false);
    label->setStyleSheet(QStringLiteral("color: %1").arg(muted.name()));
    labelRow->addWidget(label, 0, Qt::AlignTop);
    if (row.help) labelRow->addWidget(new HelpGlyph(*row.help, {}, 16, labelColumn), 0, Qt::AlignTop);
    // Keeps the help glyph right beside the label instead of spreading the two over the column.
    labelRow->addStretch(1);
    across->addWidget(labelColumn, 0, Qt::AlignTop);
    auto* values = new QVBoxLayout;
    values->setSpacing(2);
    QLabel* value = songInfoText(row.value, line);
    value->setObjectName(QStringLiteral("songInfoValue"));
    values->addWidget(value);
    if (row.detail) {
      QLabel* detail = songInfoText(*row.detail, line);
      detail->setObjectName(QStringLiteral("songInfoDetail"));
      detail->setStyleSheet(QStringLiteral("color: %1").arg(muted.name()));
      values->addWidget(detail);
    }
    // Hands the parentless layout over to the row; the stretch gives the values all the width the
    // label column leaves.
    across->addLayout(values, 1);
    column->addWidget(line);
    if (row.gapAfter) column->addSpacing(8);
  }
}

// The arguments are taken by value because the coroutine goes on after its caller's own objects
// may be gone. `context` is a plain pointer and must live until the dialog has been built.
QCoro::Task<> showSongInfoDialog(QWidget* context, QList<BandMemberInfo> roster, std::function<void()> openOriginal,
                                 std::optional<Song> original, Song song) {
  const bool conflict = song.conflictOf.has_value();
  const bool canOpen = static_cast<bool>(openOriginal) && original.has_value();
  std::function<QWidget*(DialogCloser<bool>)> build = [context, roster, original, song, conflict,
                                                       canOpen](DialogCloser<bool> closer) {
    QvDialogSpec spec;
    spec.title = QStringLiteral("Song info");
    // `context` is passed as the parent because the constructor looks there for the theme.
    spec.content = new SongInfoDialog(song, original, roster, context);
    spec.onCancel = [closer] { closer.dismiss(); };
    spec.confirmKey = DialogConfirmKey::enter;
    spec.width = QvDialogWidth::form;
    spec.titleSize = QvDialogTitleSize::compact;
    if (conflict) {
      DialogSecondaryAction open{.label = QStringLiteral("Open original")};
      // Without a callback or an original, the action keeps its label but gets no handler.
      if (canOpen) open.onPressed = [closer] { closer.close(true); };
      spec.secondaryAction = std::move(open);
    }
    return static_cast<QWidget*>(new QvDialog(std::move(spec)));
  };
  QCoro::Task<std::optional<bool>> shown = showDialogRoute<bool>(context, std::move(build));
  const std::optional<bool> chosen = co_await std::move(shown);
  // A dismissed dialog gives no value and counts as false. The original is opened only here, after
  // the route has ended, and not from inside the button's handler.
  if (chosen.value_or(false) && openOriginal) openOriginal();
}

// With no factory or no local uid the store is never created and the roster is empty.
QCoro::Task<QList<BandMemberInfo>> songInfoMembers(std::function<std::shared_ptr<RemoteMemberStore>()> factory,
                                                   QString bandId) {
  if (!factory || !LocalIdentity::instance().uid()) co_return QList<BandMemberInfo>{};
  try {
    std::shared_ptr<RemoteMemberStore> store = factory();
    if (!store) co_return QList<BandMemberInfo>{};
    // Takes only the first list the watch delivers; later changes of membership are not followed.
    // `store` stays in the coroutine frame, and so alive, during the wait.
    QCoro::Task<QList<BandMemberInfo>> first = firstValueOf(store->watchMembers(std::move(bandId)));
    QList<BandMemberInfo> roster = co_await std::move(first);
    co_return roster;
  } catch (...) {
    // An exception from the factory, the watch or the wait ends here: it is logged, and the empty
    // roster below is returned, so the caller can still show the dialog.
    debugLog(QStringLiteral("Song info roster: ") + describeException(std::current_exception()));
  }
  co_return QList<BandMemberInfo>{};
}

}  // namespace qv
