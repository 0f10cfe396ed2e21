/*
 * Builds a fixed-height row from an optional handle, indent, label and menu button, wraps it in a
 * LibraryRowHighlight and handles its taps. The constructor gathers the parts in body_ and filters
 * that widget's events; eventFilter keeps the left press, then offers the release to the selection
 * scope before it calls onTap.
 */
#include "ui/library/library_label_row.h"

#include "ui/library/library_row_highlight.h"
#include "ui/lists/focus_node.h"
#include "ui/lists/keyboard_list_navigator.h"
#include "ui/lists/list_scopes.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <cmath>

namespace qv {

namespace {

constexpr qreal kLabelRowCheckRight = 46;
constexpr int kLabelRowHandleGap = 24;

}  // namespace

LibraryLabelRow::LibraryLabelRow(LibraryLabelRowInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("library-label-row"));
  body_ = new QWidget;
  auto* row = new QHBoxLayout(body_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (inputs_.reorderHandle) row->addWidget(inputs_.reorderHandle);
  if (inputs_.indent > 0) row->addSpacing(static_cast<int>(std::round(inputs_.indent)));
  if (inputs_.label) row->addWidget(inputs_.label, 1);
  if (inputs_.reorderHandle) row->addSpacing(kLabelRowHandleGap);
  if (inputs_.menuButton) row->addWidget(inputs_.menuButton);
  // Rounded up, as in sizeHint(), so that a fractional height does not cut the content: 40.2 gives
  // 41 px.
  body_->setFixedHeight(static_cast<int>(std::ceil(inputs_.height)));
  body_->installEventFilter(this);
  frame_ = new LibraryRowHighlight(inputs_.highlighted, body_,
                                   LibraryRowHighlightOptions{.hasLeadingStrip = inputs_.reorderHandle != nullptr,
                                                              .centerCheck = true,
                                                              .checkRight = kLabelRowCheckRight,
                                                              .decoration = LibraryRowDecoration{.fromTheme = true},
                                                              .card = false},
                                   this);
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(frame_);
}

QSize LibraryLabelRow::sizeHint() const { return {400, static_cast<int>(std::ceil(inputs_.height))}; }

bool LibraryLabelRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != body_) return false;
  // Returning true ends a left press here, so the widgets behind the row do not act on it too;
  // other buttons pass on.
  if (event->type() == QEvent::MouseButtonPress) return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  if (event->type() != QEvent::MouseButtonRelease) return false;
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  // No long press: a label row has no action menu of its own.
  if (!ListItemSelectionScope::consumeTap(this) && inputs_.onTap) inputs_.onTap();
  // The release counts as used even when the selection scope took the tap or no onTap is set.
  return true;
}

}  // namespace qv
