// The multi-selection model: order, anchor and when it notifies.
#include "keyboard/list_multi_selection.h"

#include <gtest/gtest.h>
#include <QHash>
#include <QSignalSpy>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using Ids = QList<ListItemId>;

// An id keeps its kind: the number 3 and the text "3" are different items although toString spells
// both alike. Equal ids must hash alike to work as keys in a QSet or QHash.
TEST(ListItemId, NumbersAndTextsCompareByValueAndHash) {
  EXPECT_EQ(ListItemId(3), ListItemId(qint64{3}));
  EXPECT_NE(ListItemId(3), ListItemId(u"3"_s));
  EXPECT_EQ(ListItemId(u"a"_s), ListItemId(u"a"_s));
  EXPECT_EQ(qHash(ListItemId(u"a"_s)), qHash(ListItemId(u"a"_s)));
  EXPECT_EQ(ListItemId(42).toString(), u"42"_s);
  EXPECT_EQ(ListItemId(u"song-1"_s).toString(), u"song-1"_s);
}

TEST(ListMultiSelection, NotifiesOnlyOnRealChangesAndGivesCopies) {
  ListMultiSelection selection;
  QSignalSpy spy(&selection, &ListMultiSelection::changed);
  selection.clear();
  EXPECT_EQ(spy.count(), 0);
  selection.toggle(1);
  selection.toggle(2);
  EXPECT_EQ(spy.count(), 2);
  // Setting the anchor gives no signal, as it leaves the ids alone.
  selection.beginRange(2);
  ASSERT_TRUE(selection.anchor());
  // Both ids are already selected, so nothing is signalled, yet the anchor is still dropped.
  selection.addAll({1, 2});
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(selection.anchor());
  // Only 3 is new. It goes to the end and the order of 1 and 2 stays, with one signal for the
  // whole call.
  selection.addAll({3, 1});
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(selection.ids(), Ids({1, 2, 3}));
  Ids copy = selection.ids();
  copy.clear();
  EXPECT_EQ(selection.length(), 3);
  // The range begun over {1, 2} shrinks back to its base.
  selection.setRange({});
  EXPECT_EQ(spy.count(), 4);
  EXPECT_EQ(selection.ids(), Ids({1, 2}));
  selection.toggle(2);
  EXPECT_EQ(selection.ids(), Ids({1}));
  selection.clear();
  EXPECT_TRUE(selection.isEmpty());
  EXPECT_EQ(spy.count(), 6);
}

// The base here is {7}. Each setRange starts from that base again instead of adding to the last
// range, so going from {2, 3, 4} to {2, 7} drops 3 and 4, and 7, already in the base, is not
// listed twice.
TEST(ListMultiSelection, ARangeIsAddedToTheSelectionAsItStoodWhenItBegan) {
  ListMultiSelection selection;
  selection.toggle(7);
  selection.beginRange(2);
  selection.setRange({2, 3, 4});
  EXPECT_EQ(selection.ids(), Ids({7, 2, 3, 4}));
  selection.beginRange(9);  // already anchored: keeps anchor and base
  selection.setRange({2, 7});
  EXPECT_EQ(selection.ids(), Ids({7, 2}));
  EXPECT_EQ(*selection.anchor(), ListItemId(2));
  // Ends the range but keeps what it selected.
  selection.dropAnchor();
  EXPECT_FALSE(selection.anchor());
  EXPECT_EQ(selection.ids(), Ids({7, 2}));
}

}  // namespace
