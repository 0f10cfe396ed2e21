/*
 * Checks the searchable text built from a set of charts keyed by song. Each song maps to a list of
 * entries that pair a folded form for matching with the text as shown. The same call is then
 * repeated on several threads and compared with a single-threaded result.
 */
#include "chordpro/lyrics_search_text.h"

#include "chart_corpus.h"
#include "chordpro/test_print.h"

#include <gtest/gtest.h>
#include <thread>

using namespace qv;
using namespace Qt::StringLiterals;

namespace qv {
// Found by GoogleTest through argument-dependent lookup, so it must stay in the entry's namespace.
void PrintTo(const LyricsSearchEntry& e, std::ostream* os) {
  *os << "(" << e.folded.toStdString() << ", " << e.text.toStdString() << ")";
}
}  // namespace qv

TEST(LyricsSearchText, LyricLinesGridRowsAndCommentsPerSong) {
  const QHash<QString, QString> charts = {
      {u"s1"_s, u"[G]Hello [C]World\n\n{c: Chorus}\n{sot}\ne|--\n{eot}\n{sog}\n| G |\n{eog}"_s},
      {u"s2"_s, u""_s},
  };
  const auto result = lyricsSearchText(charts);
  EXPECT_EQ(result.keys().size(), 2);
  // The blank line and the tab give no entry, while the grid row gives an empty one.
  EXPECT_EQ(
      result.value(u"s1"_s),
      (QList<LyricsSearchEntry>{{u"hello world"_s, u"Hello World"_s}, {u"chorus"_s, u"Chorus"_s}, {u""_s, u""_s}}));
  // A song without lines keeps its key.
  ASSERT_TRUE(result.contains(u"s2"_s));
  EXPECT_TRUE(result.value(u"s2"_s).isEmpty());
  EXPECT_TRUE(lyricsSearchText({}).isEmpty());
}

TEST(LyricsSearchText, SameResultOnSeveralThreadsAtOnce) {
  QHash<QString, QString> corpus;
  const auto charts = chartCorpus();
  for (size_t i = 0; i < charts.size(); ++i) corpus.insert(QString::number(i), charts[i]);
  const auto expected = lyricsSearchText(corpus);

  std::vector<QHash<QString, QList<LyricsSearchEntry>>> results(4);
  {
    // The inner scope joins the jthreads before the results are compared. The vector has its full
    // size beforehand, so each thread writes through a stable reference to its own element.
    std::vector<std::jthread> threads;
    for (auto& result : results) threads.emplace_back([&result, corpus] { result = lyricsSearchText(corpus); });
  }
  for (const auto& result : results) EXPECT_EQ(result, expected);
}
