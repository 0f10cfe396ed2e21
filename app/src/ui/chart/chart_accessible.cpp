/*
 * Presents a chart canvas to assistive technology as a document whose children are the text and
 * button elements of its rows. Qt asks the installed factory for the interface, which makes
 * children on request and keeps them by key. A child stores no content: it looks its element up
 * again for every question about text, role or position. After the rows change, it answers for
 * whichever element now has its key, or turns invalid when there is none.
 */
#include "ui/chart/chart_accessible.h"

#include "ui/chart/chart_canvas.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <optional>

namespace qv {

namespace {

class ChartCanvasAccessible;

// One element, found again by its key in the canvas's current elements.
class ChartElementAccessible final : public QAccessibleInterface {
 public:
  ChartElementAccessible(ChartCanvasAccessible* parent, QString key) : parent_(parent), key_(std::move(key)) {}

  bool isValid() const override;
  QObject* object() const override { return nullptr; }
  QWindow* window() const override;
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override;
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override { return {}; }
  const QString& key() const { return key_; }

 private:
  // Not owned: the parent deletes its children in its own destructor, so the pointer holds for the
  // child's lifetime.
  ChartCanvasAccessible* parent_;
  QString key_;
};

class ChartCanvasAccessible final : public QAccessibleWidget {
 public:
  explicit ChartCanvasAccessible(ChartCanvas* canvas) : QAccessibleWidget(canvas, QAccessible::Document) {}
  // Registration put the children in Qt's cache, so they are released through their ids; left
  // there, they would outlive the object their parent_ points to.
  ~ChartCanvasAccessible() override {
    for (QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
  }

  ChartCanvas* canvas() const { return static_cast<ChartCanvas*>(widget()); }

  // The current elements, keyed by row and the row's own key.
  QList<ChartAccessibleElement> elements() const { return canvas()->accessibleElements(); }
  std::optional<ChartAccessibleElement> element(const QString& key) const {
    for (const ChartAccessibleElement& e : elements()) {
      if (e.key == key) return e;
    }
    return std::nullopt;
  }

  int childCount() const override { return static_cast<int>(elements().size()); }
  // Answers the same interface for the same key, even after the element has moved to another
  // index. An index out of range gives null.
  QAccessibleInterface* child(int index) const override {
    const QList<ChartAccessibleElement> all = elements();
    if (index < 0 || index >= all.size()) return nullptr;
    const QString& key = all[index].key;
    auto found = children_.constFind(key);
    if (found != children_.cend()) return QAccessible::accessibleInterface(found.value());
    auto* made = new ChartElementAccessible(const_cast<ChartCanvasAccessible*>(this), key);
    children_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* element = dynamic_cast<const ChartElementAccessible*>(child);
    if (!element) return -1;
    const QList<ChartAccessibleElement> all = elements();
    for (qsizetype i = 0; i < all.size(); ++i) {
      if (all[i].key == element->key()) return static_cast<int>(i);
    }
    return -1;
  }
  // The point comes in screen coordinates while element rectangles are in canvas coordinates.
  // Where elements overlap, the first in row order wins.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint local = canvas()->mapFromGlobal(QPoint(x, y));
    const QList<ChartAccessibleElement> all = elements();
    for (qsizetype i = 0; i < all.size(); ++i) {
      if (all[i].rect.contains(local)) return child(static_cast<int>(i));
    }
    return nullptr;
  }

 private:
  // Filled by the const child(), hence mutable. A key that vanishes from the canvas keeps its
  // entry until the destructor, and its child becomes valid again if the key returns.
  mutable QHash<QString, QAccessible::Id> children_;
};

bool ChartElementAccessible::isValid() const { return parent_ && parent_->isValid() && parent_->element(key_); }
QWindow* ChartElementAccessible::window() const { return parent_->window(); }
QAccessibleInterface* ChartElementAccessible::parent() const { return parent_; }

QString ChartElementAccessible::text(QAccessible::Text t) const {
  if (t != QAccessible::Name) return {};
  const auto e = parent_->element(key_);
  return e ? e->text : QString();
}

QAccessible::Role ChartElementAccessible::role() const {
  const auto e = parent_->element(key_);
  return e && e->button ? QAccessible::Button : QAccessible::StaticText;
}

// toAlignedRect rounds outward: an element from x 10.4 to 30.6 is reported as 21 pixels wide,
// starting at 10.
QRect ChartElementAccessible::rect() const {
  const auto e = parent_->element(key_);
  if (!e) return {};
  const QRect local = e->rect.toAlignedRect();
  return QRect(parent_->canvas()->mapToGlobal(local.topLeft()), local.size());
}

// A null answer lets Qt go on to the object's base class names and to other factories.
QAccessibleInterface* chartFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("qv::ChartCanvas") && object && object->isWidgetType()) {
    return new ChartCanvasAccessible(static_cast<ChartCanvas*>(object));
  }
  return nullptr;
}

}  // namespace

void installChartAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(chartFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace qv
