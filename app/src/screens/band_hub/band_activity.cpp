/*
 * Watches a band's stored content and shows it as a list of sentences with short ages.
 * resolveStream subscribes for the current band, each content update is kept in content_ and
 * starts rebuildFeed, which builds the feed on a worker, and show replaces the row widgets with
 * the result. Because builds overlap and may finish late, generation_ numbers them: a result is
 * shown only if no newer build, band change or stream failure has raised the number since.
 */
#include "screens/band_hub/band_activity.h"

#include "core/background_task.h"
#include "core/clock.h"
#include "core/worker_run.h"
#include "screens/band_hub/member_freshness.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/retire_widget.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"

#include <qcoro/qcorofuture.h>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

using namespace Qt::StringLiterals;

namespace qv {

// Works on elapsed time with whole-number division, not on calendar days: 59 seconds is "just
// now", 3599 is "59m ago", 24 up to 48 hours is "yesterday", then weekdays until 7 full days have
// passed. A time later than now gives a negative count and so falls under "just now".
QString activityTimeLabel(const QDateTime& time, const QDateTime& now) {
  const QDateTime local = time.toLocalTime();
  const qint64 seconds = local.secsTo(now.toLocalTime());
  if (seconds / 60 < 1) return u"just now"_s;
  if (seconds / 60 < 60) return QString::number(seconds / 60) + u"m ago"_s;
  if (seconds / 3600 < 24) return QString::number(seconds / 3600) + u"h ago"_s;
  if (seconds / 3600 < 48) return u"yesterday"_s;
  if (seconds / 86400 < 7) {
    static const std::array<QString, 7> weekdays{u"Monday"_s, u"Tuesday"_s,  u"Wednesday"_s, u"Thursday"_s,
                                                 u"Friday"_s, u"Saturday"_s, u"Sunday"_s};
    // Qt numbers the days 1 for Monday to 7 for Sunday, so one is taken off to index the array.
    return weekdays.at(static_cast<std::size_t>(local.date().dayOfWeek() - 1));
  }
  return englishShortMonth(local.date().month()) + u' ' + QString::number(local.date().day());
}

BandActivitySection::BandActivitySection(BandActivitySectionInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(u"band-activity"_s);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  resolveStream();
}

BandActivitySection::~BandActivitySection() = default;

void BandActivitySection::setInputs(BandActivitySectionInputs inputs) {
  // Compared before the move below overwrites the old roster.
  const bool rosterChanged = inputs.roster != inputs_.roster;
  inputs_ = std::move(inputs);
  const std::optional<QString> before = watchedBandId_;
  resolveStream();
  // The roster goes into the feed but does not come from the stream, so a new one needs a rebuild
  // from the content already held. After a band change this is skipped: the new stream's first
  // content triggers a build that reads the new roster anyway.
  if (watchedBandId_ == before && rosterChanged && content_) rebuildFeed();
}

void BandActivitySection::resolveStream() {
  // With no repositories the band id is not recorded as watched, so a later setInputs that brings
  // them can still start the stream.
  if (watchedBandId_ == inputs_.bandId || !inputs_.repositories) return;
  watchedBandId_ = inputs_.bandId;
  ++streamsTaken_;
  // Makes any build still running for the previous band stale, so its rows cannot appear under the
  // new one.
  ++generation_;
  // The old subscription goes before the state it feeds is cleared.
  subscription_.reset();
  content_.reset();
  feed_.reset();
  retireWidget(rows_);
  rows_ = nullptr;
  QPointer<BandActivitySection> self(this);
  subscription_ = std::make_unique<Subscription>(watchBandActivityContent(*inputs_.repositories, inputs_.bandId)
                                                     .listen(
                                                         [self](const BandActivityContent& content) {
                                                           if (!self) return;
                                                           self->content_ = content;
                                                           self->rebuildFeed();
                                                         },
                                                         [self](std::exception_ptr) {
                                                           // A failed stream leaves the card empty.
                                                           if (!self) return;
                                                           // A build started before the failure must not fill
                                                           // the card again once it finishes.
                                                           ++self->generation_;
                                                           self->content_.reset();
                                                           self->feed_.reset();
                                                           retireWidget(self->rows_);
                                                           self->rows_ = nullptr;
                                                         }));
}

void BandActivitySection::rebuildFeed() {
  if (!content_) return;
  const quint64 generation = ++generation_;
  QPointer<BandActivitySection> self(this);
  // The worker gets its own copies of the content and roster, and the clock is read here, so the
  // build does not touch members that may change meanwhile.
  auto build = [content = *content_, roster = inputs_.roster, now = appClock().nowUtc()] {
    return buildBandActivityFeed(content.removedSetlists, content.removedSongs, roster, content.notes, content.setlists,
                                 content.songs, now);
  };
  // The coroutine lambda captures nothing and takes its values as parameters. Parameters are kept
  // in the coroutine frame across co_await, whereas captures would be lost with the temporary
  // lambda object.
  runDetached(this, u"band activity feed"_s,
              [](QPointer<BandActivitySection> self, quint64 generation, decltype(build) build) -> QCoro::Task<> {
                QList<BandActivityEvent> feed = co_await runOnWorker(std::move(build));
                // The section may have been destroyed during the wait, so the pointer is checked
                // before the generation. With builds 4 and 5 both running, 4 is dropped even if it
                // finishes last.
                if (self && self->generation_ == generation) self->show(std::move(feed));
              }(self, generation, std::move(build)));
}

void BandActivitySection::show(QList<BandActivityEvent> feed) {
  feed_ = std::move(feed);
  retireWidget(rows_);
  rows_ = nullptr;
  const AppTheme& theme = themeForPainting(this);
  rows_ = new QWidget;
  rows_->setObjectName(u"band-activity-rows"_s);
  auto* column = new QVBoxLayout(rows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (feed_->isEmpty()) {
    QLabel* empty = plainLabel(u"Nothing yet"_s);
    empty->setObjectName(u"band-activity-empty"_s);
    applyTextStyle(empty, TextStyle{.size = 12, .color = theme.scheme.onSurfaceVariant});
    column->addWidget(empty);
  }
  // Read once for the whole list, so that all rows are dated against the same moment.
  const QDateTime now = appClock().nowUtc();
  for (const BandActivityEvent& event : *feed_) {
    auto* row = new QWidget;
    row->setObjectName(u"band-activity-row"_s);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 3, 0, 3);
    line->setSpacing(8);
    QLabel* sentence = plainLabel(event.text);
    sentence->setObjectName(u"band-activity-text"_s);
    sentence->setWordWrap(true);
    applyTextStyle(sentence, TextStyle{.size = 12.5, .color = theme.scheme.onSurface});
    line->addWidget(sentence, 1, Qt::AlignTop);
    QLabel* when = plainLabel(activityTimeLabel(event.at, now));
    when->setObjectName(u"band-activity-time"_s);
    applyTextStyle(when, TextStyle{.size = 11, .color = theme.scheme.onSurfaceVariant});
    line->addWidget(when, 0, Qt::AlignTop);
    column->addWidget(row);
  }
  // The rows get their parent here, after they are filled.
  layout()->addWidget(rows_);
  // Emitted last, so a listener finds both feed() and the row widgets up to date.
  Q_EMIT feedShown();
}

}  // namespace qv
