#pragma once

// The chip under the editor's header that announces an import ("Converted
// from OnSong") with its word buttons: "change" (the other chord reading),
// "Keep as PDF", "Convert text", "Change format ▾" (a menu of five formats)
// and "Undo", in that order, each only when its action is given ("Undo"
// always). The message and the buttons share one line while the width holds
// the buttons plus 103 pixels; otherwise the message stands above the
// buttons, which wrap.
//
// Thread: the UI thread.

#include "import/detect.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;

namespace qv {

struct StatusAction {
  QString message;
  // The message's tooltip.
  std::optional<QString> detail;
  std::function<void()> undo;
  std::function<void(DetectedFormat)> changeFormat;
  std::function<void()> keepAsPdf;
  std::function<void()> convertText;
  std::function<void()> changeReading;
};

// The formats "Change format ▾" offers, with their menu labels, in order.
struct StatusChipFormat {
  DetectedFormat format;
  QString label;
};
QList<StatusChipFormat> statusChipFormats();

class StatusChip final : public QWidget {
  Q_OBJECT
 public:
  explicit StatusChip(StatusAction action, QWidget* parent = nullptr);

  const StatusAction& action() const { return action_; }
  // The word buttons, in their order.
  const QList<QAbstractButton*>& buttons() const { return buttons_; }
  // Whether the last layout put the message and the buttons on one line.
  bool oneLine() const { return oneLine_; }
  QRect messageRect() const { return messageRect_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void addButton(const QString& label, const QString& tooltip, std::function<void()> run);
  void openFormatMenu(QAbstractButton* anchor);
  struct Layout {
    bool oneLine = true;
    QRect message;
    QList<QPoint> buttons;
    int height = 0;
  };
  Layout layoutFor(int width) const;

  StatusAction action_;
  QList<QAbstractButton*> buttons_;
  bool oneLine_ = true;
  QRect messageRect_;
};

}  // namespace qv
