#pragma once

// The tooltip of a run of tags: every name, joined by ", ", as plain text.
//
// Thread: the UI thread.

#include <QObject>
#include <QStringList>

class QWidget;

namespace qv {

class HoverTooltip;

// Attached to its one child: with names, the child carries a HoverTooltip
// of them; with none, the child alone, without tooltip.
class TagNamesTooltip : public QObject {
  Q_OBJECT
 public:
  TagNamesTooltip(QWidget* child, QStringList names);

  // The tooltip attached to `child`, or null.
  static TagNamesTooltip* of(const QWidget* child);
  // The text shown for `names`; empty for none.
  static QString textFor(const QStringList& names);

  void setNames(QStringList names);
  const QStringList& names() const { return names_; }
  // Null without names.
  HoverTooltip* tooltip() const;

 private:
  QWidget* child() const;
  QStringList names_;
};

}  // namespace qv
