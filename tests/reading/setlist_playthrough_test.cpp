/*
 * Runs a playthrough over two kinds of sequence, a setlist held by SetlistHolder and a library
 * list of song ids, and checks which hooks the reading screen gets and when. RecordingHost logs
 * the hooks as text, and ScriptedLibrary holds each song read at a gate, so a test picks the order
 * in which loads end. Setlist moves show their result as soon as the call returns, while library
 * steps end later, through the event loop. A library test therefore steps, opens a gate, pumps or
 * drains events, and then compares the log with the sequence position and the pending index.
 */
#include "reading/setlist_playthrough.h"
#include "reading/gate.h"
#include "reading/setlist_holder.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <qcoro/qcorosignal.h>
#include <QHash>
#include <QPointer>
#include <memory>

using namespace qv;
using namespace qv::test;

namespace {

// A reading screen that writes down every hook call in order.
class RecordingHost : public PlaythroughHost {
 public:
  // The suffix keeps a song opened through a setlist entry apart from one opened alone: "enter s1
  // from setlist" against "enter s4".
  void enterSong(const Song& song, const std::optional<SetlistEntry>& entry) override {
    calls << QStringLiteral("enter %1%2").arg(song.id, entry ? QStringLiteral(" from setlist") : QString());
  }
  void didChangePlayEntry(const SetlistPlayEntry& playEntry) override {
    calls << QStringLiteral("changed %1").arg(playEntry.song.id);
  }
  // Set to false, this stands for a screen that has gone while the playthrough object still lives.
  bool isMounted() const override { return mounted; }

  QStringList calls;
  bool mounted = true;
};

// The library: every read waits at the gate of its id until the test
// opens it, then answers the song, or none for a song that is gone.
class ScriptedLibrary {
 public:
  explicit ScriptedLibrary(int count) {
    // The number in an id equals its index in the list, so position 4 is "s4" and the label for it
    // reads "5 / 10" in a library of ten.
    for (int i = 0; i < count; ++i) {
      const QString id = QStringLiteral("s%1").arg(i);
      ids << id;
      songs.insert(id, Song{.id = id});
      gates.insert(id, std::make_shared<Gate>());
    }
  }

  SetlistPlaythrough::LoadLibrarySong loader() {
    // The coroutine is a static function that takes the library and the id as parameters, because
    // those are copied into its frame. Were this lambda itself the coroutine, its capture would be
    // gone if the lambda were destroyed during a load. The library must outlive its loads.
    return [this](QString id) { return load(this, std::move(id)); };
  }
  // Call this after the id has appeared in requested: a signal that fires before load awaits it is
  // not seen by that await. The id must be one of ids.
  void finish(const QString& id) { gates.value(id)->open(); }

  QStringList ids;
  QHash<QString, Song> songs;
  QHash<QString, std::shared_ptr<Gate>> gates;
  QStringList requested;

 private:
  static QCoro::Task<std::optional<Song>> load(ScriptedLibrary* library, QString id) {
    // Logged before the wait, so a test can see a request while its load is still held.
    library->requested << id;
    const std::shared_ptr<Gate> gate = library->gates.value(id);
    co_await qCoro(gate.get(), &Gate::opened);
    // The lookup comes after the gate opens, so a song removed at any moment before finish reads
    // as gone.
    const auto found = library->songs.constFind(id);
    std::optional<Song> song;
    if (found != library->songs.constEnd()) song = *found;
    co_return song;
  }
};

QList<Song> numberedSongs(int count) {
  QList<Song> songs;
  for (int i = 0; i < count; ++i) songs << Song{.id = QStringLiteral("s%1").arg(i)};
  return songs;
}

QList<SetlistEntry> numberedEntries(int count) {
  QList<SetlistEntry> entries;
  for (int i = 0; i < count; ++i) entries << SetlistEntry{.songId = QStringLiteral("s%1").arg(i), .order = i};
  return entries;
}

TEST(SetlistPlaythrough, AMoveCallsTheHooksInOrderAndStopsAtTheEnds) {
  SetlistHolder holder(numberedEntries(12), numberedSongs(12));
  RecordingHost host;
  SetlistPlaythrough playthrough(host);
  playthrough.initPlaythrough(holder.contextAt(1), Song{.id = QStringLiteral("s1")});
  ScriptedLibrary library(12);
  // Both sequences are set, at different places: setlist index 1 and library position 3. The label
  // and the empty request list further down show that the setlist is the one followed.
  playthrough.initLibrarySequence(LibrarySongSequence(library.ids, 3), library.loader());
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("enter s1 from setlist")});

  playthrough.goNext();
  EXPECT_EQ(host.calls, (QStringList{QStringLiteral("enter s1 from setlist"), QStringLiteral("enter s2 from setlist"),
                                     QStringLiteral("changed s2")}));
  EXPECT_EQ(holder.indexChanges, QList<int>{2});
  // The label counts from one: index 2 of twelve entries reads "3 / 12".
  EXPECT_EQ(playthrough.sequencePositionLabel(), QStringLiteral("3 / 12"));
  EXPECT_TRUE(playthrough.hasPrevious());

  host.calls.clear();
  // The valid indexes are 0 to 11, so these two lie just outside on either side. They are ignored
  // and do not clamp to the first or last entry.
  playthrough.goToIndex(-1);
  playthrough.goToIndex(12);
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_EQ(holder.indexChanges, QList<int>{2});

  playthrough.goToIndex(11);
  host.calls.clear();
  EXPECT_FALSE(playthrough.hasNext());
  // At the last entry a step neither wraps round nor falls through to the library, which at
  // position 3 still has later songs. Draining events gives a mistaken load time to show up.
  playthrough.goNext();
  drainEvents();
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_TRUE(library.requested.isEmpty());
  EXPECT_EQ(playthrough.playContext()->index(), 11);
}

TEST(SetlistPlaythrough, WithNothingToPlayThereIsNoNeighbourAndNoLabel) {
  RecordingHost host;
  SetlistPlaythrough playthrough(host);
  // With no setlist context and no library sequence the song is still entered, but there is
  // nothing to step through.
  playthrough.initPlaythrough(std::nullopt, Song{.id = QStringLiteral("s")});
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("enter s")});
  EXPECT_FALSE(playthrough.hasNext());
  EXPECT_FALSE(playthrough.hasPrevious());
  EXPECT_EQ(playthrough.sequencePositionLabel(), std::nullopt);
  playthrough.goNext();
  playthrough.goPrevious();
  playthrough.goToIndex(0);
  EXPECT_EQ(host.calls.size(), 1);
}

class LibraryStepTest : public ::testing::Test {
 protected:
  LibraryStepTest() : playthrough(std::make_unique<SetlistPlaythrough>(host)) {
    playthrough->initPlaythrough(std::nullopt, Song{.id = QStringLiteral("s4")});
    playthrough->initLibrarySequence(LibrarySongSequence(library.ids, 4), library.loader());
    host.calls.clear();
  }

  // Declaration order matters: the playthrough comes last, so it is built after the host and
  // library it uses and destroyed before them. It sits in a unique_ptr so that a test can destroy
  // it during a load.
  RecordingHost host;
  ScriptedLibrary library{10};
  std::unique_ptr<SetlistPlaythrough> playthrough;
};

TEST_F(LibraryStepTest, AQuickSecondStepMovesOnFromTheSongBeingLoaded) {
  EXPECT_EQ(playthrough->sequencePositionLabel(), QStringLiteral("5 / 10"));
  playthrough->goNext();
  // The second step counts from the pending index, not from the position: 4 to 5, then 5 to 6. The
  // position stays at 4 until a load is accepted.
  playthrough->goNext();
  EXPECT_EQ(library.requested, (QStringList{QStringLiteral("s5"), QStringLiteral("s6")}));
  EXPECT_EQ(playthrough->pendingLibraryIndex(), 6);

  // The load of s5 has been overtaken by the one of s6, so its song is dropped when it arrives.
  library.finish(QStringLiteral("s5"));
  drainEvents();
  EXPECT_TRUE(host.calls.isEmpty());
  library.finish(QStringLiteral("s6"));
  pumpUntil([&] { return !host.calls.isEmpty(); });
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("enter s6")});
  EXPECT_EQ(playthrough->librarySequence()->position(), 6);
  EXPECT_EQ(playthrough->pendingLibraryIndex(), std::nullopt);
  EXPECT_EQ(playthrough->sequencePositionLabel(), QStringLiteral("7 / 10"));
}

TEST_F(LibraryStepTest, ASongThatIsGoneIsSkipped) {
  library.songs.remove(QStringLiteral("s5"));
  playthrough->goNext();
  library.finish(QStringLiteral("s5"));
  // The load of s5 answers none, and the same step then asks for s6 without another goNext.
  pumpUntil([&] { return library.requested.size() == 2; });
  EXPECT_EQ(playthrough->pendingLibraryIndex(), 6);
  library.finish(QStringLiteral("s6"));
  pumpUntil([&] { return !host.calls.isEmpty(); });
  EXPECT_EQ(host.calls, QStringList{QStringLiteral("enter s6")});
  EXPECT_EQ(playthrough->librarySequence()->position(), 6);
}

TEST_F(LibraryStepTest, WhenEveryLaterSongIsGoneNothingChanges) {
  for (int i = 5; i < 10; ++i) library.songs.remove(QStringLiteral("s%1").arg(i));
  playthrough->goNext();
  for (int i = 5; i < 10; ++i) {
    const QString id = QStringLiteral("s%1").arg(i);
    // The request for a song goes out after the one before it has answered none, so the gate may
    // be opened only once its id is listed.
    pumpUntil([&] { return library.requested.contains(id); });
    library.finish(id);
  }
  // After s9 there is nothing left to try, so the pending index is cleared and the position stays
  // at 4.
  pumpUntil([&] { return !playthrough->pendingLibraryIndex(); });
  drainEvents();
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_EQ(playthrough->librarySequence()->position(), 4);
}

TEST_F(LibraryStepTest, ALoadThatEndsAfterTheScreenChangesNothing) {
  // The step from 4 makes index 3 pending. Its load ends while the host is unmounted, so the song
  // is not entered and index 3 stays pending.
  playthrough->goPrevious();
  host.mounted = false;
  library.finish(QStringLiteral("s3"));
  drainEvents();
  EXPECT_TRUE(host.calls.isEmpty());
  EXPECT_EQ(playthrough->librarySequence()->position(), 4);

  // The first step never finished, so the next moves on from it.
  host.mounted = true;
  playthrough->goNext();
  EXPECT_EQ(playthrough->pendingLibraryIndex(), 4);
  // The load of s4 is still waiting here, so its end must reach neither the destroyed playthrough
  // nor the host.
  playthrough.reset();
  library.finish(QStringLiteral("s4"));
  drainEvents();
  EXPECT_TRUE(host.calls.isEmpty());
}

}  // namespace
