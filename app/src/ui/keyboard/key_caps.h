#pragma once

#include "keyboard/key_caps_text.h"

#include <QWidget>
#include <vector>

namespace qv {

struct KeyCapScheme;
struct KeyCapsLayout;

// A keys text drawn as key caps ("Ctrl+F or /": the caps Ctrl and F, the
// italic word "or", the cap /), wrapping when narrow and answering
// heightForWidth. `large` for help and menu rows, small for compact hints.
// While key hints are off it is 0 x 0 and draws nothing; it comes back when
// they go on. Colours come from keyCapSchemeOf(). UI thread only.
class KeyCapsLabel : public QWidget {
  Q_OBJECT
 public:
  explicit KeyCapsLabel(const QString& keys, bool large, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The layout at `maxWidth` (negative: unbounded).
  KeyCapsLayout layoutFor(const KeyCapScheme& scheme, qreal maxWidth) const;

  QString keys_;
  bool large_;
  std::vector<KeyCapsPart> parts_;
  bool hintsOff_ = false;
};

// One key cap. Like KeyCapsLabel it is 0 x 0 and draws nothing while key
// hints are off. UI thread only.
class KeyCap : public QWidget {
  Q_OBJECT
 public:
  explicit KeyCap(const QString& label, bool large, QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString label_;
  bool large_;
  bool hintsOff_ = false;
};

}  // namespace qv
