// The band scope's four readers: their answers outside and inside a scope,
// and that a view hears only of the flags it read.
#include "ui/foundation/band_scope.h"

#include <gtest/gtest.h>
#include <QWidget>

using namespace qv;

namespace {

// A view that reads some flags once and counts the scope notices it gets.
class FlagReader : public QWidget {
 public:
  explicit FlagReader(QWidget* parent) : QWidget(parent) {}
  int notices = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() == ScopeChangeEvent::type()) ++notices;
    return QWidget::event(e);
  }
};

using Reader = bool (*)(QWidget*);

struct Flag {
  const char* name;
  Reader read;
  bool BandRights::*field;
};

const Flag kFlags[] = {
    {"canEdit", &canEditOf, &BandRights::canEdit},
    {"canEditSetlists", &canEditSetlistsOf, &BandRights::canEditSetlists},
    {"canDeleteForever", &canDeleteForeverOf, &BandRights::canDeleteForever},
    {"isSyncedBand", &isSyncedBandOf, &BandRights::isSyncedBand},
};

TEST(BandScope, OutsideEveryScopeEditingAndDeletingAreAllowedAndNoBandIsSynced) {
  QWidget window;
  auto* view = new QWidget(&window);
  EXPECT_TRUE(canEditOf(view));
  EXPECT_TRUE(canEditSetlistsOf(view));
  EXPECT_TRUE(canDeleteForeverOf(view));
  EXPECT_FALSE(isSyncedBandOf(view));
}

TEST(BandScope, TheNearestScopeAnswers) {
  QWidget window;
  new BandScope(&window, BandRights{false, false, false, true});
  auto* inner = new QWidget(&window);
  new BandScope(inner, BandRights{true, false, true, false});
  auto* view = new QWidget(inner);

  EXPECT_TRUE(canEditOf(view));
  EXPECT_FALSE(canEditSetlistsOf(view));
  EXPECT_TRUE(canDeleteForeverOf(view));
  EXPECT_FALSE(isSyncedBandOf(view));
  EXPECT_FALSE(canEditOf(inner->parentWidget()));
}

TEST(BandScope, EachReaderHearsOnlyOfItsOwnFlag) {
  for (const Flag& flag : kFlags) {
    SCOPED_TRACE(flag.name);
    QWidget window;
    auto* scope = new BandScope(&window);
    auto* reader = new FlagReader(&window);
    const bool before = flag.read(reader);

    // Every other flag flips, and the same rights are set again: no notice.
    for (const Flag& other : kFlags) {
      if (other.field == flag.field) continue;
      BandRights rights = scope->rights();
      rights.*other.field = !(rights.*other.field);
      scope->setRights(rights);
    }
    scope->setRights(scope->rights());
    EXPECT_EQ(reader->notices, 0);

    // Its own flag flips: one notice, and the reader reads the new value.
    BandRights rights = scope->rights();
    rights.*flag.field = !before;
    scope->setRights(rights);
    EXPECT_EQ(reader->notices, 1);
    EXPECT_EQ(flag.read(reader), !before);
  }
}

TEST(BandScope, AViewReadingTwoFlagsHearsOfEachOnce) {
  QWidget window;
  auto* scope = new BandScope(&window);
  auto* reader = new FlagReader(&window);
  canEditOf(reader);
  isSyncedBandOf(reader);
  canEditOf(reader);  // read again: still one registration

  scope->setRights(BandRights{false, true, true, false});
  EXPECT_EQ(reader->notices, 1);
  scope->setRights(BandRights{true, true, true, true});
  EXPECT_EQ(reader->notices, 3) << "both flags changed: one notice each";
}

}  // namespace
