// Band sync's merge paths:
//   mergeFields then advanceMergeBase of 4,000 songs with 3,000-character
//   charts and ten-entry bookkeeping lists: 90 % one-sided changes outside
//   the chart, 200 directive-only chart changes that reconcile and 200 work
//   changes on both sides that report a loss (aim: 50 ms in all);
//   mergeSetlistEntries of a 300-entry setlist edited on both sides: 20
//   moves, 10 removals and 10 additions a side, with duplicates (aim: 1 ms);
//   updateLocalEdit of one song with a 10,000-character chart on the library
//   database, read, merge and write in one transaction (aim: 5 ms).
#include "records/local_identity.h"
#include "records/song_fields.h"
#include "repositories/drift_repositories.h"
#include "repositories/song_repository.h"
#include "repositories/song_sync_store.h"
#include "support/bench_runner.h"
#include "sync/merge.h"
#include "sync/setlist_entries_merge.h"
#include "sync/song_local_edit.h"
#include "sync/sync_bench_library.h"

#include <benchmark/benchmark.h>
#include <QHash>
#include <memory>
#include <optional>
#include <random>
#include <vector>

namespace {

using qv::Value;
using qv::ValueList;
using qv::ValueMap;
using qv::bench::run;

// Adds whole lines until the text reaches 3,000 characters, so it may run over by less than a
// line. Lines are numbered from 1, which lets mergeCases pick out one of them by its text.
QString chart(int n, const QString& header = {}) {
  QString body = header + QStringLiteral("{title: Song %1}\n{key: G}\n{tempo: 100}\n").arg(n);
  int line = 0;
  while (body.size() < 3000)
    body += QStringLiteral("[G]Line %1 of song %2 [D]goes [Em]on and [C]on\n").arg(++line).arg(n);
  return body;
}

// Hashes of made-up old charts, such as "old 5 0" to "old 5 9" for n = 5. mergeCases passes n, n +
// 1 and n + 2, so the three lists of one song come from different texts.
Value hashes(int n, int count) {
  ValueList list;
  for (int i = 0; i < count; ++i) list.emplace_back(qv::chartBodyHash(QStringLiteral("old %1 %2").arg(n).arg(i)));
  return Value(list);
}

// The timestamp is fixed, so the versions of one song differ just by the arguments and by what
// mergeCases changes afterwards.
ValueMap songFields(int n, const QString& body, const QString& by) {
  ValueMap fields = qv::songToFields(qv::Song{.title = QStringLiteral("Song %1").arg(n),
                                              .artist = QStringLiteral("Artist"),
                                              .tags = {QStringLiteral("rock"), QStringLiteral("live")},
                                              .chordproBody = body,
                                              .updatedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC),
                                              .updatedBy = by});
  fields.set(QStringLiteral("artRev"), Value(qint64(1)));
  return fields;
}

// The three inputs of a three-way merge. The base also carries the underscored bookkeeping fields,
// which local and remote lack.
struct MergeCase {
  ValueMap base;
  ValueMap local;
  ValueMap remote;
};

// Song numbers decide the case: 0 to 199 reconcile, 200 to 399 lose a chart, and of the 3,600 from
// 400 on, even ones change on the server and odd ones here.
std::vector<MergeCase> mergeCases() {
  std::vector<MergeCase> cases;
  cases.reserve(4000);
  for (int n = 0; n < 4000; ++n) {
    const QString body = chart(n);
    MergeCase c{.base = songFields(n, body, QStringLiteral("u1")), .local = {}, .remote = {}};
    c.base.set(QStringLiteral("_chartHistory"), hashes(n, 10));
    c.base.set(QStringLiteral("_chartPushedHistory"), hashes(n + 1, 10));
    c.base.set(QStringLiteral("_chartSameWork"), hashes(n + 2, 10));
    c.base.set(QStringLiteral("_chartPushedHere"), Value(true));
    c.local = songFields(n, body, QStringLiteral("u1"));
    c.remote = songFields(n, body, QStringLiteral("u2"));
    if (n < 200) {
      // This device changed only the key line; the server rewrote a line.
      c.local.set(QStringLiteral("chordproBody"),
                  Value(QString(body).replace(QStringLiteral("{key: G}"), QStringLiteral("{key: A}"))));
      c.remote.set(QStringLiteral("chordproBody"),
                   Value(QString(body).replace(QStringLiteral("Line 3 "), QStringLiteral("Verse 3 "))));
    } else if (n < 400) {
      c.local.set(QStringLiteral("chordproBody"),
                  Value(QString(body).replace(QStringLiteral("Line 2 "), QStringLiteral("Mine 2 "))));
      c.remote.set(QStringLiteral("chordproBody"),
                   Value(QString(body).replace(QStringLiteral("Line 4 "), QStringLiteral("Theirs 4 "))));
    } else if (n % 2 == 0) {
      // Song 400 gets the title "Renamed 400" on the server, while song 401 gets another artist on
      // this device. The charts of these songs are equal on both sides.
      c.remote.set(QStringLiteral("title"), Value(QStringLiteral("Renamed %1").arg(n)));
    } else {
      c.local.set(QStringLiteral("artist"), Value(QStringLiteral("Other artist")));
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

void BM_MergeThenAdvanceBaseOf4000Songs(benchmark::State& state) {
  // Built before the loop and never changed in it, so each iteration merges the same inputs.
  const std::vector<MergeCase> cases = mergeCases();
  const qv::MergeConfig config = qv::songMergeConfig();
  qsizetype lost = 0;
  for (auto _ : state) {
    // Reset on each pass, so the check after the loop sees the count of one pass, however many
    // iterations ran.
    lost = 0;
    for (const MergeCase& c : cases) {
      const qv::MergeResult merged = qv::mergeFields(config, c.base, c.local, c.remote);
      // The new base is worked out from the merged fields, so this step has to follow the merge;
      // the two are timed together.
      const ValueMap base = qv::advanceMergeBase(c.base, merged.fields, c.remote);
      lost += merged.lost.size();
      benchmark::DoNotOptimize(base);
    }
  }
  // Guards the meaning of the timing: a merge that loses more or fewer charts than the cases were
  // built for is doing other work than the benchmark describes.
  if (lost != 200) qv::bench::failRun(QStringLiteral("expected 200 lost charts, got %1").arg(lost));
}
BENCHMARK(BM_MergeThenAdvanceBaseOf4000Songs)->Unit(benchmark::kMillisecond);

Value entry(const QString& songId, qint64 order) {
  return Value(ValueMap{{QStringLiteral("songId"), Value(songId)}, {QStringLiteral("order"), Value(order)}});
}

// 20 moves, 10 removals and 10 additions of the base.
ValueList editedSide(const ValueList& base, unsigned seed) {
  // A fixed seed repeats the same edits on each run with the same standard library. The callers
  // pass 1 and 2, so the two sides are edited differently.
  std::mt19937 rng(seed);
  ValueList side = base;
  for (int i = 0; i < 20; ++i) {
    const auto from = std::uniform_int_distribution<size_t>(0, side.size() - 1)(rng);
    // A copy, because the erase below shifts the entries and a reference would no longer name this
    // one.
    Value moved = side[from];
    side.erase(side.begin() + static_cast<std::ptrdiff_t>(from));
    // The upper bound is size() and not size() - 1, so an entry can also land at the end: with 299
    // left after the erase, positions 0 to 299 are possible. The entry keeps its old order value.
    side.insert(side.begin() + static_cast<std::ptrdiff_t>(std::uniform_int_distribution<size_t>(0, side.size())(rng)),
                moved);
  }
  for (int i = 0; i < 10; ++i)
    side.erase(side.begin() +
               static_cast<std::ptrdiff_t>(std::uniform_int_distribution<size_t>(0, side.size() - 1)(rng)));
  // i % 7 repeats the first three ids, so ten additions bring seven different songs. The seed is
  // part of the id, which keeps the additions of the two sides apart. The side ends with 300
  // entries again.
  for (int i = 0; i < 10; ++i) {
    const auto at = std::uniform_int_distribution<size_t>(0, side.size())(rng);
    side.insert(side.begin() + static_cast<std::ptrdiff_t>(at),
                entry(QStringLiteral("new-%1-%2").arg(seed).arg(i % 7), 0));
  }
  return side;
}

void BM_MergeSetlistEntriesOf300(benchmark::State& state) {
  ValueList base;
  // i % 250 puts song-0 to song-49 in the list twice; song-3, for example, has the orders 3 and
  // 253.
  for (int i = 0; i < 300; ++i) base.push_back(entry(QStringLiteral("song-%1").arg(i % 250), i));
  const Value local(editedSide(base, 1));
  const Value remote(editedSide(base, 2));
  const Value baseValue(base);
  for (auto _ : state) benchmark::DoNotOptimize(qv::mergeSetlistEntries(baseValue, local, remote));
}
BENCHMARK(BM_MergeSetlistEntriesOf300)->Unit(benchmark::kMicrosecond);

void BM_UpdateLocalEditOfA10000CharacterChart(benchmark::State& state) {
  qv::bench::SyncBenchLibrary library;
  QString body;
  while (body.size() < 9990) body += QStringLiteral("[G]Amazing [D]grace how [Em]sweet\n");
  // Leaves room for the digit that each edit appends, so an edited chart has 9,991 characters.
  body.truncate(9990);
  const ValueMap fields = songFields(1, body, QStringLiteral("u2"));
  // Stores the song with fields equal to its base, so it starts without a local difference.
  run(library.repositories->songSync().applyMerged(
      QStringLiteral("b1"), qv::MergedWrite{.id = QStringLiteral("s1"), .fields = fields, .base = fields}));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Read again on each pass, outside the timing, because the previous pass changed the row and
    // the edit is made against the song as it now stands.
    const qv::Song old = *run(library.repositories->songs().getById(QStringLiteral("s1")));
    // The digit runs 1, 2, up to 9 and then 0, so each edit differs from the chart stored before
    // it and is never a write of the same text.
    const qv::Song edited =
        old.copyWith({.chordproBody = body + QString::number(++n % 10), .updatedBy = QStringLiteral("u1")});
    state.ResumeTiming();
    benchmark::DoNotOptimize(run(qv::SongLocalEdit::updateLocalEdit(*library.repositories, old, edited)));
  }
}
QV_BENCHMARK(BM_UpdateLocalEditOfA10000CharacterChart)->Unit(benchmark::kMillisecond);

}  // namespace
