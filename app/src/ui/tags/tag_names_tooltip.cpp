/*
 * Keeps a widget's HoverTooltip in step with a list of tag names. The tooltip is looked up on the
 * child each time, not stored, so setNames creates, updates or deletes whatever is there now.
 */
#include "ui/tags/tag_names_tooltip.h"

#include "ui/widgets/tooltip.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace qv {

TagNamesTooltip::TagNamesTooltip(QWidget* child, QStringList names) : QObject(child) {
  setObjectName(u"tag-names-tooltip"_s);
  setNames(std::move(names));
}

TagNamesTooltip* TagNamesTooltip::of(const QWidget* child) {
  return child->findChild<TagNamesTooltip*>(u"tag-names-tooltip"_s, Qt::FindDirectChildrenOnly);
}

QString TagNamesTooltip::textFor(const QStringList& names) { return names.join(u", "_s); }

QWidget* TagNamesTooltip::child() const { return static_cast<QWidget*>(parent()); }

HoverTooltip* TagNamesTooltip::tooltip() const { return HoverTooltip::of(child()); }

void TagNamesTooltip::setNames(QStringList names) {
  // Equal names still go on when their tooltip has gone, so that it is built again. A constructor
  // call without names ends here.
  if (names == names_ && (names_.isEmpty() || tooltip())) return;
  names_ = std::move(names);
  HoverTooltip* current = tooltip();
  if (names_.isEmpty()) {
    delete current;
    return;
  }
  if (current) {
    current->setLines({{textFor(names_), {}}});
  } else {
    new HoverTooltip(child(), {{textFor(names_), {}}});
  }
}

}  // namespace qv
