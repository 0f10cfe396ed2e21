#pragma once

// TempoField: the small entry of a tempo in beats per minute, in the middle
// of a stepper (the tempo dialog's hero size, the override dialog's row
// size). It edits digits only; its owner interprets the text.
//
// Thread: the UI thread.

#include <QColor>
#include <QLineEdit>
#include <functional>
#include <optional>

namespace qv {

enum class TempoFieldSize { hero, row };

struct TempoFieldMetrics {
  qreal fontSize;
  int height;
  int width;
  qreal cornerRadius;
  int horizontalPadding;
  friend bool operator==(const TempoFieldMetrics&, const TempoFieldMetrics&) = default;
};

TempoFieldMetrics tempoFieldMetrics(TempoFieldSize size);

struct TempoFieldOptions {
  std::optional<QColor> color{};
  // No box and no "bpm": a line under 36-point digits.
  bool bare = false;
  TempoFieldSize size = TempoFieldSize::hero;
  std::optional<bool> selectAllOnFocus{};
  std::function<void(const QString&)> onChanged{};
  std::function<void()> onSubmitted{};
};

class TempoField : public QLineEdit {
  Q_OBJECT
 public:
  explicit TempoField(TempoFieldOptions options, QWidget* parent = nullptr);

  // The starting text for `bpm`: its digits, or empty; all of it selected.
  static void fillFrom(QLineEdit& field, std::optional<int> bpm);

  void setTextColor(std::optional<QColor> color);
  const TempoFieldOptions& options() const { return options_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void applyLook();

  TempoFieldOptions options_;
};

}  // namespace qv
