/*
 * Checks the trash list without widgets or a database: items go in through setItems, filter()
 * narrows them by title, and tag displays are made for single items. Songs and setlists share one
 * list, so both kinds must be found by the same query.
 */
#include "screens/trash/trash_list.h"
#include "records/band_tags.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TrashedItem trashedSong(const QString& id, const QString& title, QStringList tags = {}) {
  Song song;
  song.id = id;
  song.title = title;
  song.tags = std::move(tags);
  return TrashedSong{std::move(song)};
}

TrashedItem trashedSetlist(const QString& id, const QString& name) {
  Setlist setlist;
  setlist.id = id;
  setlist.name = name;
  return TrashedSetlist{std::move(setlist)};
}

QStringList idsOf(const std::vector<TrashedItem>& items) {
  QStringList ids;
  for (const TrashedItem& item : items) ids.push_back(item.id());
  return ids;
}

TEST(TrashList, FiltersByTheLowerCasedTitleInListOrder) {
  TrashList list;
  list.setItems({trashedSong(u"a"_qs, u"Straße Blues"_qs), trashedSetlist(u"b"_qs, u"SUNDAY set"_qs),
                 trashedSong(u"c"_qs, u"Blue Moon"_qs)});
  const struct {
    QString query;
    QStringList shown;
  } cases[] = {
      {QString(), {u"a"_qs, u"b"_qs, u"c"_qs}},
      {u"blue"_qs, {u"a"_qs, u"c"_qs}},
      {u"straße"_qs, {u"a"_qs}},
      {u"sunday"_qs, {u"b"_qs}},
      {u"moon river"_qs, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(idsOf(list.filter(c.query)), c.shown) << c.query.toStdString();
  // visible() reflects the latest filter, here "moon river", which matched nothing.
  EXPECT_TRUE(list.visible().empty());
}

// Both lists hold a song with id "a" but different tags. A tag display kept by id from the first
// list would still say Rock, so setItems has to drop the old ones. The generation need only
// differ, not grow by a set step.
TEST(TrashList, ANewListFiltersItsOwnItemsAndMakesItsTagDisplaysAgain) {
  TrashList list;
  list.setItems({trashedSong(u"a"_qs, u"Song"_qs, {u"Rock"_qs})});
  const quint64 first = list.generation();
  EXPECT_EQ(list.tagDisplayOf(list.items().front()).tags(), QStringList{u"Rock"_qs});
  list.setItems({trashedSong(u"a"_qs, u"Song"_qs, {u"Jazz"_qs}), trashedSong(u"b"_qs, u"Other"_qs)});
  EXPECT_NE(list.generation(), first);
  EXPECT_EQ(idsOf(list.filter(u"o"_qs)), (QStringList{u"a"_qs, u"b"_qs}));
  EXPECT_EQ(list.tagDisplayOf(list.items().front()).tags(), QStringList{u"Jazz"_qs});
}

}  // namespace
}  // namespace qv
