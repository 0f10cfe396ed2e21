#pragma once

#include <QLabel>

namespace qv {

inline constexpr int kWordmarkMaxWidth = 320;

// The product's wordmark: the dark-theme or light-theme picture, 0.7 of the
// window's width but at most 320 wide. Assistive technology hears one image
// named "Quorvella".
class BrandWordmark : public QLabel {
  Q_OBJECT
 public:
  explicit BrandWordmark(int maxWidth = kWordmarkMaxWidth, QWidget* parent = nullptr);

  // The asset shown now (dark or light).
  QString asset() const { return asset_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  int maxWidth_;
  QString asset_;
  QWidget* watchedWindow_ = nullptr;
};

}  // namespace qv
