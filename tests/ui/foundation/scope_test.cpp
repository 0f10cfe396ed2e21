// Scope lookups over the parent chain and overlay owners, and the updates
// of dependent views.
#include "ui/foundation/scope.h"

#include "support/counting_view.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace qv;
using qv::test::CountingView;

namespace {

class NumberScope : public Scope {
  Q_OBJECT
 public:
  NumberScope(QWidget* host, int n) : Scope(host), number(n) {}
  int number;

 Q_SIGNALS:
  void changed();
};

int numberAt(const QWidget* w) {
  const NumberScope* s = scopeOf<NumberScope>(w);
  return s ? s->number : -1;
}

}  // namespace

TEST(Scope, NearestScopeWinsAndOverlayEntriesReadTheirOwner) {
  QWidget window;
  new NumberScope(&window, 1);
  auto* content = new QWidget(&window);
  auto* inner = new QWidget(content);
  new NumberScope(inner, 2);
  auto* leaf = new QWidget(inner);
  auto* overlay = new QWidget(&window);
  auto* entry = new QWidget(overlay);

  EXPECT_EQ(numberAt(leaf), 2);
  EXPECT_EQ(numberAt(inner), 2);  // a scope on the view itself counts
  EXPECT_EQ(numberAt(content), 1);
  EXPECT_EQ(numberAt(entry), 1);  // no owner: the overlay's own parents

  setScopeOwner(entry, leaf);
  EXPECT_EQ(numberAt(entry), 2);
  EXPECT_EQ(scopeParent(entry), leaf);

  delete inner;  // the owner is gone: back to the parent chain
  EXPECT_EQ(scopeOwner(entry), nullptr);
  EXPECT_EQ(numberAt(entry), 1);
  QWidget lone;
  EXPECT_EQ(numberAt(&lone), -1);
}

TEST(Scope, DependentViewHearsChangesOnceAndRefindsItsScopeWhenMoved) {
  QWidget a, b;
  auto* scopeA = new NumberScope(&a, 1);
  auto* scopeB = new NumberScope(&b, 2);
  auto* middle = new QWidget(&a);
  auto* view = new CountingView(middle);

  dependOn(view, scopeA, &NumberScope::changed);
  dependOn(view, scopeA, &NumberScope::changed);  // once per notifier
  Q_EMIT scopeA->changed();
  EXPECT_EQ(view->heard, 1);

  // An ancestor moves: the view hears of it and drops the old dependency.
  middle->setParent(&b);
  EXPECT_EQ(view->heard, 2);
  EXPECT_EQ(numberAt(view), 2);
  Q_EMIT scopeA->changed();
  EXPECT_EQ(view->heard, 2);
  dependOn(view, scopeB, &NumberScope::changed);
  Q_EMIT scopeB->changed();
  EXPECT_EQ(view->heard, 3);

  // The watch follows the new chain, not the old one.
  auto* spare = new QWidget;
  a.setParent(spare);
  EXPECT_EQ(view->heard, 3);
  b.setParent(spare);
  EXPECT_EQ(view->heard, 4);
  b.setParent(nullptr);
  a.setParent(nullptr);
  delete spare;
}

TEST(Scope, OwnerChangeCountsAsChainChange) {
  QWidget window, content;
  new NumberScope(&content, 7);
  auto* entry = new CountingView(&window);
  int listened = 0;
  onScopeChainChange(entry, [&] { ++listened; });
  setScopeOwner(entry, &content);
  EXPECT_EQ(listened, 1);
  EXPECT_EQ(entry->heard, 1);
  setScopeOwner(entry, &content);  // unchanged: no notice
  EXPECT_EQ(listened, 1);
  EXPECT_EQ(numberAt(entry), 7);
}

TEST(Scope, RowsBesideEachOtherEachHearOnceWhenTheirCommonAncestorMoves) {
  QWidget a, b;
  new NumberScope(&a, 1);
  auto* scopeB = new NumberScope(&b, 2);
  auto* viewport = new QWidget(&a);
  std::vector<CountingView*> views;
  for (int i = 0; i < 40; ++i) {
    auto* row = new QWidget(viewport);
    auto* view = new CountingView(row);
    dependOn(view, scopeOf<NumberScope>(view), &NumberScope::changed);
    views.push_back(view);
  }
  viewport->setParent(&b);
  for (CountingView* view : views) {
    EXPECT_EQ(view->heard, 1);
    EXPECT_EQ(numberAt(view), 2);
  }
  // Half the rows go; the others hear each move once, there and back.
  for (size_t i = 0; i < views.size(); i += 2) delete views[i]->parentWidget();
  viewport->setParent(&a);
  viewport->setParent(&b);
  for (size_t i = 1; i < views.size(); i += 2) EXPECT_EQ(views[i]->heard, 3) << i;
  dependOn(views[1], scopeB, &NumberScope::changed);
  Q_EMIT scopeB->changed();
  EXPECT_EQ(views[1]->heard, 4);
  EXPECT_EQ(views[3]->heard, 3) << "only the view that depends on it";
}

#include "scope_test.moc"
