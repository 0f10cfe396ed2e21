#pragma once

// The card a reading screen shows in place of an empty chart: "No chart
// yet", or for a song whose chart is a PDF kept on another device, once the
// lookup of a local file has finished, what to do about it. Immutable.
//
// Thread: the UI thread.

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

namespace qv {

class FocusNode;
class LibraryEmptyState;

struct ChartEmptyStateInputs {
  bool chartIsPdf = false;
  bool isSyncedBand = false;
  // The PDF lookup has finished.
  bool pdfLoaded = false;
  // None: no hints and no action (the stage view passes none).
  std::function<void()> onEdit{};
  std::optional<QString> editLabel{};
  std::optional<QString> editShortcut{};
  FocusNode* focusNode = nullptr;
};

class ChartEmptyState final : public QWidget {
  Q_OBJECT
 public:
  explicit ChartEmptyState(ChartEmptyStateInputs inputs, QWidget* parent = nullptr);

  // The card; null while the PDF lookup runs (the area stays empty).
  LibraryEmptyState* card() const { return card_; }
  const ChartEmptyStateInputs& inputs() const { return inputs_; }

 private:
  ChartEmptyStateInputs inputs_;
  LibraryEmptyState* card_ = nullptr;
};

}  // namespace qv
