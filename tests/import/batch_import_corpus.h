#pragma once

// The chart files a batch import meets, one of every shape the converters
// know, as files hold them; shared by the hostile-folder test and the
// batch import benchmark.

#include "fixtures/charts/chart_fixtures.h"

#include <QByteArray>
#include <QList>

namespace qv::test {

inline QList<QByteArray> batchImportCorpus() {
  return {
      "{title: Directive Song}\n{artist: The Band}\n{key: G}\n[G]Walking down the [C]road\n",
      "Field Song\nThe Band\nKey: D\n\nVerse 1:\n[D]Walking down the road\n\nChorus:\n[G]Sing it loud\n",
      "G       C\r\nWalking down the road\r\nD           G\r\nSinging all the way\r\n",
      "[Verse 1]\nWalking down the road\nSinging all the way\n\n[Chorus]\nSing it loud\nSing it proud\n",
      "Walking down the road\nSinging all the way home\n\nWalking down the road\nSinging all the way home\n",
      "e|-----0-----|\nB|---1---1---|\nG|-2-------2-|\nD|-----------|\n",
      fixtures::chartAtLimit().toUtf8(),
      fixtures::chordOverLyricsAtLimit().toUtf8(),
      fixtures::copiedChartPage().toUtf8(),
  };
}

}  // namespace qv::test
