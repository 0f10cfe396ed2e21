/*
 * Chooses the icon, texts and optional edit action for an empty chart area and hands them to a
 * LibraryEmptyState card. Everything happens once in the constructor, so a change of inputs needs
 * a new widget.
 */
#include "screens/reading/chart_empty_state.h"

#include "ui/library/library_empty_state.h"

#include <QVBoxLayout>

namespace qv {

ChartEmptyState::ChartEmptyState(ChartEmptyStateInputs inputs, QWidget* parent)
    : QWidget(parent), inputs_(std::move(inputs)) {
  setObjectName(QStringLiteral("chart-empty-state"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // While the lookup is unfinished the layout stays empty and card_ null, so no message about
  // another device flashes up for a PDF that may yet be found here.
  if (inputs_.chartIsPdf && !inputs_.pdfLoaded) return;

  LibraryEmptyStateInputs card;
  // An empty onEdit means read-only: the hints, action, label, shortcut and focus node are all
  // left out.
  const bool editable = bool(inputs_.onEdit);
  if (inputs_.chartIsPdf) {
    card.icon = ViewIcon::errorOutline;
    card.title = QStringLiteral("This song's chart is a PDF on another device");
    // Band members are told to convert the chart for sharing; otherwise the advice is to import
    // the PDF again.
    card.message = inputs_.isSyncedBand
                       ? QStringLiteral(
                             "PDFs stay on the device that imported them. Convert it to ChordPro there to "
                             "share it with the band")
                       : QStringLiteral("PDFs stay on the device that imported them. Import the PDF again here");
    if (editable) {
      card.shortcuts = {{QStringLiteral("E"), QStringLiteral("to add a chart yourself")}};
      card.touchHint = QStringLiteral("Tap + to add a chart yourself");
    }
  } else {
    card.icon = ViewIcon::queueMusicOutlined;
    card.title = QStringLiteral("No chart yet");
    if (editable) {
      card.shortcuts = {{QStringLiteral("E"), QStringLiteral("to add one")}};
      card.touchHint = QStringLiteral("Tap + to add a chart");
    }
  }
  if (editable) {
    card.onAction = inputs_.onEdit;
    card.actionLabel = inputs_.editLabel;
    card.actionShortcut = inputs_.editShortcut;
    card.focusNode = inputs_.focusNode;
  }
  card_ = new LibraryEmptyState(std::move(card), this);
  layout->addWidget(card_);
}

}  // namespace qv
