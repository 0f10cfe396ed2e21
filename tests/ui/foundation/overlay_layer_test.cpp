// The overlay layer: entries above the content, the pointer through where
// they show nothing, lookups through to the content.
#include "ui/foundation/overlay_layer.h"

#include "ui/foundation/scope.h"

#include <gtest/gtest.h>
#include <QWidget>

using namespace qv;

namespace {

// An empty scope that serves only to be found. Declaring Q_OBJECT in a .cpp file is what requires
// the .moc include at the end.
class Marker : public Scope {
  Q_OBJECT
 public:
  using Scope::Scope;
};

}  // namespace

TEST(OverlayLayer, OnePerWindowEntriesStayAboveNewContentAndReadItsScopes) {
  QWidget window;
  window.resize(400, 300);
  auto* child = new QWidget(&window);
  EXPECT_EQ(&OverlayLayer::of(child), &OverlayLayer::of(&window));

  auto* entry = new QWidget;
  entry->setGeometry(10, 10, 100, 40);
  OverlayLayer& layer = OverlayLayer::of(&window);
  layer.add(entry, OverlayLevel::popup);
  auto* content = new QWidget(&window);  // added after the entry
  content->setGeometry(0, 0, 400, 300);
  new Marker(content);
  layer.setContent(content);
  window.show();

  // Qt keeps siblings in stacking order, the last child on top, so the entry must have been raised
  // again after the content was added.
  EXPECT_EQ(window.children().indexOf(entry), window.children().size() - 1);
  EXPECT_EQ(window.childAt(20, 20), entry);
  EXPECT_EQ(window.childAt(200, 200), content);  // no entry there
  // The entry is a sibling of the content, not inside it, so the marker is reached only because
  // setContent named that widget.
  EXPECT_TRUE(scopeOf<Marker>(entry));

  // childAt passes over widgets with this attribute, just as the mouse does.
  entry->setAttribute(Qt::WA_TransparentForMouseEvents);  // a tooltip
  EXPECT_EQ(window.childAt(20, 20), content);
  entry->hide();
  // Hiding does not take an entry out of the layer; deleting it does.
  EXPECT_EQ(layer.entries(), std::vector<QWidget*>{entry});
  delete entry;
  EXPECT_TRUE(layer.entries().empty());
}

TEST(OverlayLayer, AnEntryWithAnOwnerReadsTheOwnersScopes) {
  QWidget window;
  auto* content = new QWidget(&window);
  auto* section = new QWidget(content);
  new Marker(section);
  OverlayLayer::of(&window).setContent(content);
  auto* entry = new QWidget;
  OverlayLayer::of(&window).add(entry, OverlayLevel::popup, section);
  EXPECT_EQ(entry->parentWidget(), &window);
  EXPECT_EQ(scopeOf<Marker>(entry)->host(), section);
  // An entry without an owner would now look into the new content; this one stays with the section
  // it was given.
  OverlayLayer::of(&window).setContent(new QWidget(&window));  // not the owner
  EXPECT_EQ(scopeOf<Marker>(entry)->host(), section);
}

TEST(OverlayLayer, LevelsHoldWhateverTheOrderOfAdding) {
  QWidget window;
  window.resize(400, 300);
  OverlayLayer& layer = OverlayLayer::of(&window);
  auto* tooltip = new QWidget;
  auto* bar = new QWidget;
  auto* list = new QWidget;
  auto* menu = new QWidget;
  // Start-up adds the message bar first; a list opened later stays below it.
  layer.add(tooltip, OverlayLevel::tooltip);
  layer.add(bar, OverlayLevel::messageBar);
  layer.add(list, OverlayLevel::popup);
  layer.add(menu, OverlayLevel::popup);
  // All four cover the same spot, so childAt tells which one is on top.
  for (QWidget* w : {tooltip, bar, list, menu}) w->setGeometry(0, 0, 100, 40);
  window.show();
  // Runs from the bottom up: by level first, and within a level by the order of adding.
  const std::vector<QWidget*> order{list, menu, bar, tooltip};
  EXPECT_EQ(layer.entries(), order);
  EXPECT_EQ(window.childAt(10, 10), tooltip);

  layer.bringToFront(list);  // top of its own level only
  EXPECT_EQ(layer.entries(), (std::vector<QWidget*>{menu, list, bar, tooltip}));
  // A new child would normally land on top of its siblings, yet the tooltip must still be the last
  // child afterwards.
  new QWidget(&window);  // new content goes under every entry
  const QObjectList children = window.children();
  EXPECT_LT(children.indexOf(list), children.indexOf(bar));
  EXPECT_LT(children.indexOf(bar), children.indexOf(tooltip));
  EXPECT_EQ(children.indexOf(tooltip), children.size() - 1);
  tooltip->hide();
  EXPECT_EQ(window.childAt(10, 10), bar);
}

#include "overlay_layer_test.moc"
