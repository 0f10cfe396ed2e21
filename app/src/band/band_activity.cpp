/*
 * Builds the activity feed in two stages: a stream gathers a band's five lists, and a pure
 * function turns such lists, the roster and a time into lines. A row that passes the filters
 * becomes a raw event with its actor resolved and its sentence already written; the events are
 * then sorted newest first, folded into bursts and cut to length. That order matters: folding
 * compares neighbours only, and cutting last lets a burst count as one line. The stream's five
 * subscriptions share one state, which the cancel function keeps alive.
 */
#include "band/band_activity.h"

#include "band/actor_label.h"
#include "core/shared_stream.h"
#include "repositories/note_repository.h"
#include "repositories/repositories.h"
#include "repositories/setlist_repository.h"
#include "repositories/song_repository.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// localSetup selects wording that names no actor; resolved and departedMember share the other
// wording and differ only in the label put into it.
enum class ActorClass { resolved, localSetup, departedMember };
enum class ActivityVerb { songUpdated, songRemoved, setlistUpdated, setlistRemoved, noteUpdated, memberJoined };

// uid and verb decide which neighbours fold together; text is the line shown when they do not
// fold.
struct RawActivityEvent {
  QDateTime at{};
  QString uid{};
  QString actorLabel{};
  ActorClass actor = ActorClass::departedMember;
  ActivityVerb verb = ActivityVerb::songUpdated;
  QString subject{};
  QString text{};
};

QString singularText(ActivityVerb verb, ActorClass actor, const QString& label, const QString& subject) {
  const bool local = actor == ActorClass::localSetup;
  switch (verb) {
    case ActivityVerb::songUpdated:
      return local ? u"Chart updated for "_s + subject + u" during sync setup"_s
                   : label + u" updated the chart for "_s + subject;
    case ActivityVerb::songRemoved:
      return local ? subject + u" removed during sync setup"_s : label + u" removed "_s + subject;
    case ActivityVerb::setlistUpdated:
      return local ? u"Setlist "_s + subject + u" updated during sync setup"_s
                   : label + u" updated the setlist "_s + subject;
    case ActivityVerb::setlistRemoved:
      return local ? u"Setlist "_s + subject + u" removed during sync setup"_s
                   : label + u" removed the setlist "_s + subject;
    case ActivityVerb::noteUpdated:
      return local ? u"Note updated on "_s + subject + u" during sync setup"_s
                   : label + u" updated a note on "_s + subject;
    case ActivityVerb::memberJoined: return (local ? subject : label) + u" joined the band"_s;
  }
  return {};
}

// `count` is the number of events in the run; the caller folds only four or more, so the plural
// wording always fits.
QString groupedText(ActivityVerb verb, ActorClass actor, const QString& label, qsizetype count) {
  const bool local = actor == ActorClass::localSetup;
  const QString n = QString::number(count);
  switch (verb) {
    case ActivityVerb::songUpdated:
      return local ? u"Charts updated for "_s + n + u" songs during sync setup"_s
                   : label + u" updated the charts for "_s + n + u" songs"_s;
    case ActivityVerb::songRemoved:
      return local ? n + u" songs removed during sync setup"_s : label + u" removed "_s + n + u" songs"_s;
    case ActivityVerb::setlistUpdated:
      return local ? n + u" setlists updated during sync setup"_s : label + u" updated "_s + n + u" setlists"_s;
    case ActivityVerb::setlistRemoved:
      return local ? n + u" setlists removed during sync setup"_s : label + u" removed "_s + n + u" setlists"_s;
    case ActivityVerb::noteUpdated:
      return local ? u"Notes updated on "_s + n + u" songs during sync setup"_s
                   : label + u" updated notes on "_s + n + u" songs"_s;
    case ActivityVerb::memberJoined: return n + u" people joined the band"_s;
  }
  return {};
}

// Turns the sorted events into lines: runs of one actor's same action with
// no pause over an hour; four or more fold into one line at the newest.
QList<BandActivityEvent> collapseBulkRuns(const std::vector<RawActivityEvent>& sorted) {
  QList<BandActivityEvent> lines;
  std::size_t start = 0;
  while (start < sorted.size()) {
    const RawActivityEvent& first = sorted[start];
    std::size_t end = start + 1;
    // The pause is measured between neighbours, not from the start of the run, so a burst may last
    // longer than the limit. Four chart updates by one member at 10:00, 9:10, 8:20 and 7:30 are 50
    // minutes apart each and fold into one line at 10:00. Another actor's event or another verb in
    // between ends the run. The subtraction relies on newest-first order: the older event stands
    // at `end`, so the seconds come out positive.
    while (end < sorted.size() && sorted[end].uid == first.uid && sorted[end].verb == first.verb &&
           sorted[end].at.secsTo(sorted[end - 1].at) <= kBandActivityBurstGapSeconds) {
      ++end;
    }
    const std::size_t length = end - start;
    if (length >= 4) {
      lines.append({first.at, groupedText(first.verb, first.actor, first.actorLabel, static_cast<qsizetype>(length))});
    } else {
      for (std::size_t i = start; i < end; ++i) lines.append({sorted[i].at, sorted[i].text});
    }
    start = end;
  }
  return lines;
}

}  // namespace

QList<BandActivityEvent> buildBandActivityFeed(const QList<Setlist>& removedSetlists, const QList<Song>& removedSongs,
                                               const QList<BandMemberInfo>& roster, const QList<Note>& notes,
                                               const QList<Setlist>& setlists, const QList<Song>& songs,
                                               const QDateTime& now) {
  QHash<QString, QString> names;
  for (const BandMemberInfo& member : roster) names.insert(member.key, member.displayName);
  const QHash<QString, QString> canonical = canonicalUids(roster);
  QHash<QString, QString> titles;
  // Removed songs are included so that a note on one still shows the song's title.
  titles.reserve(songs.size() + removedSongs.size());
  for (const QList<Song>* list : {&songs, &removedSongs}) {
    for (const Song& song : *list) titles.insert(song.id, song.title);
  }

  const QDateTime horizon = now.toUTC().addSecs(-kBandActivityMaxAgeSeconds);
  std::vector<RawActivityEvent> events;
  events.reserve(static_cast<std::size_t>(songs.size() + removedSongs.size() + setlists.size() +
                                          removedSetlists.size() + notes.size() + roster.size()));
  const auto add = [&](const QDateTime& at, const QString& updatedBy, ActivityVerb verb, const QString& subject) {
    if (!(at > horizon)) return;
    // Mapping the uid before anything else lets changes made under a member's earlier and present
    // ids fold into one run.
    RawActivityEvent event{.at = at, .uid = canonical.value(updatedBy, updatedBy), .verb = verb, .subject = subject};
    if (names.contains(event.uid)) {
      event.actor = ActorClass::resolved;
      event.actorLabel = names.value(event.uid);
    } else if (event.uid == u"local-user") {
      // The label stays empty: the sync setup wording does not use it.
      event.actor = ActorClass::localSetup;
    } else {
      // The actor keeps its default, departedMember. Two people who left show the same label, but
      // their uids differ, so their events never fold together.
      event.actorLabel = QStringLiteral("A former member");
    }
    event.text = singularText(verb, event.actor, event.actorLabel, subject);
    events.push_back(std::move(event));
  };
  for (const Song& song : songs) {
    // The chart's own time wins; the row's time serves only when the song has none.
    add(song.chartUpdatedAt.value_or(song.updatedAt), song.updatedBy, ActivityVerb::songUpdated, song.title);
  }
  for (const Song& song : removedSongs) {
    add(song.chartUpdatedAt.value_or(song.updatedAt), song.updatedBy, ActivityVerb::songRemoved, song.title);
  }
  for (const Setlist& setlist : setlists) {
    add(setlist.updatedAt, setlist.updatedBy, ActivityVerb::setlistUpdated, setlist.name);
  }
  for (const Setlist& setlist : removedSetlists) {
    add(setlist.updatedAt, setlist.updatedBy, ActivityVerb::setlistRemoved, setlist.name);
  }
  for (const Note& note : notes) {
    if (note.visibility != NoteVisibility::Band) continue;
    // The subject is the song, not the note; a song in neither list falls back to "a song".
    add(note.updatedAt, note.updatedBy, ActivityVerb::noteUpdated, titles.value(note.songId, QStringLiteral("a song")));
  }
  for (const BandMemberInfo& member : roster) {
    // Joins do not pass through `add`, so the age test is repeated here. A member without a join
    // time gives no event.
    if (!member.joinedAt || !(*member.joinedAt > horizon)) continue;
    RawActivityEvent joined{.at = *member.joinedAt,
                            .uid = member.key,
                            .actorLabel = member.displayName,
                            .actor = ActorClass::resolved,
                            .verb = ActivityVerb::memberJoined,
                            .subject = member.displayName};
    joined.text = singularText(joined.verb, joined.actor, joined.actorLabel, joined.subject);
    events.push_back(std::move(joined));
  }

  // The sort is not stable: events of the very same time may come out in any order.
  std::sort(events.begin(), events.end(),
            [](const RawActivityEvent& a, const RawActivityEvent& b) { return a.at > b.at; });
  QList<BandActivityEvent> lines = collapseBulkRuns(events);
  // Cutting after folding keeps a large import from pushing out everything else: an unbroken burst
  // of 40 updates and five single events make six lines, whereas cutting the events to 30 first
  // could lose some of the five.
  if (lines.size() > kBandActivityMaxEvents) lines.resize(kBandActivityMaxEvents);
  return lines;
}

Stream<BandActivityContent> watchBandActivityContent(const Repositories& repositories, const QString& bandId) {
  const Repositories* repos = &repositories;
  Stream<BandActivityContent> content([repos, bandId](Sink<BandActivityContent> sink) -> std::function<void()> {
    struct State {
      // An unset optional means not delivered yet, which an empty list could not express: a band
      // without setlists still has to count as loaded.
      std::optional<QList<Song>> songs, removedSongs;
      std::optional<QList<Setlist>> setlists, removedSetlists;
      std::optional<QList<Note>> notes;
      std::array<Subscription, 5> subscriptions;
    };
    auto state = std::make_shared<State>();
    // The state owns the subscriptions and their callbacks would own the state; capturing it
    // weakly breaks that cycle. A delivery after the state is gone then does nothing.
    std::weak_ptr<State> weak = state;
    const auto publish = [sink, weak] {
      const std::shared_ptr<State> s = weak.lock();
      // Until the fifth list arrives this returns silently, so a listener does not see a partly
      // filled band.
      if (!s || !s->songs || !s->removedSongs || !s->setlists || !s->removedSetlists || !s->notes) return;
      sink.add(BandActivityContent{*s->songs, *s->removedSongs, *s->setlists, *s->removedSetlists, *s->notes});
    };
    // Errors are passed on at once, even while some lists are still missing.
    const auto onError = [sink](std::exception_ptr error) { sink.addError(error); };
    // Makes the callback for one list: the pointer to member picks the field, the value replaces
    // what it held, and only then is the whole content published.
    const auto into = [weak, publish](auto member) {
      return [weak, publish, member](const auto& value) {
        if (const std::shared_ptr<State> s = weak.lock()) ((*s).*member).emplace(value);
        publish();
      };
    };
    state->subscriptions[0] = repos->songs().watchAll(bandId).listen(into(&State::songs), onError);
    state->subscriptions[1] = repos->songs().watchDeleted(bandId).listen(into(&State::removedSongs), onError);
    state->subscriptions[2] = repos->setlists().watchAll(bandId).listen(into(&State::setlists), onError);
    state->subscriptions[3] = repos->setlists().watchDeleted(bandId).listen(into(&State::removedSetlists), onError);
    state->subscriptions[4] = repos->notes().watchAll(bandId).listen(into(&State::notes), onError);
    // This capture is the lasting owner of the state; the local pointer ends when the function
    // returns.
    return [state] {
      for (Subscription& subscription : state->subscriptions) subscription.cancel();
    };
  });
  return sharedWhileListened(std::move(content));
}

}  // namespace qv
