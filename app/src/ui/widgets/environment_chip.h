#pragma once

#include "core/build_env.h"

#include <QColor>
#include <QWidget>

namespace qv {

// The build environment's chip beside the brand: nothing at all for prod;
// "STG" in orange and "DEV" in green, a small pill filled with the colour
// at 0.16 and the name at 9, weight 700, spacing 0.8, in the colour at 0.85.
class EnvironmentChip : public QWidget {
  Q_OBJECT
 public:
  explicit EnvironmentChip(Env env, QWidget* parent = nullptr);

  // The chip's text and colour; empty and invalid for prod.
  QString text() const;
  QColor color() const;
  QFont chipFont() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Env env_;
};

}  // namespace qv
