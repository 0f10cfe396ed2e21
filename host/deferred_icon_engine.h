#pragma once

#include <QIconEngine>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>

namespace qv::host {

// One image file of an icon at the size it is drawn for.
struct IconFile {
  QString path;
  QSize size;
};

// An icon over image files that are read only when a pixmap or a painting
// is first asked for. Qt's own file icon decodes every file as it is added,
// and decoding a PNG loads each image-format plugin with its libraries;
// the window icon is not drawn on the way to the first frame (offscreen and
// on Wayland never). The sizes are known without reading. Normal and Off
// only, like Qt's engine when files are added for those; the other modes
// come from the decoded icon. UI thread only.
class DeferredIconEngine final : public QIconEngine {
 public:
  explicit DeferredIconEngine(QList<IconFile> files);

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
  QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
  QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
  bool isNull() override;
  QString key() const override;
  QIconEngine* clone() const override;

 private:
  // The files, read at the first call.
  const QIcon& decoded();

  QList<IconFile> files_;
  std::optional<QIcon> decoded_;
};

}  // namespace qv::host
