/*
 * Holds a list of icon files and puts them into a QIcon only when something first paints, measures
 * or asks for a pixmap. Those requests all go through decoded(), which keeps the QIcon for later
 * calls, while the size list and the null check are answered from the file list alone.
 */
#include "deferred_icon_engine.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>

namespace qv::host {

DeferredIconEngine::DeferredIconEngine(QList<IconFile> files) : files_(std::move(files)) {}

void DeferredIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) {
  decoded().paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize DeferredIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return decoded().actualSize(size, mode, state);
}

QPixmap DeferredIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
  return decoded().pixmap(size, mode, state);
}

QPixmap DeferredIconEngine::scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) {
  return decoded().pixmap(size, scale, mode, state);
}

QList<QSize> DeferredIconEngine::availableSizes(QIcon::Mode mode, QIcon::State state) {
  // decoded() adds the files without naming a mode or state, which QIcon takes as Normal and Off,
  // so other combinations list no sizes.
  if (mode != QIcon::Normal || state != QIcon::Off) return {};
  QList<QSize> sizes;
  for (const IconFile& file : files_) sizes << file.size;
  return sizes;
}

bool DeferredIconEngine::isNull() { return files_.isEmpty(); }

QString DeferredIconEngine::key() const { return QStringLiteral("DeferredIconEngine"); }

QIconEngine* DeferredIconEngine::clone() const { return new DeferredIconEngine(*this); }

const QIcon& DeferredIconEngine::decoded() {
  if (!decoded_) {
    decoded_.emplace();
    for (const IconFile& file : files_) decoded_->addFile(file.path, file.size);
  }
  return *decoded_;
}

}  // namespace qv::host
