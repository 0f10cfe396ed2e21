#pragma once

// The glyphs of the players' controls (play, pause, stop, the skips, the
// volume states, the recording kinds, the video size) drawn as filled paths
// on a 24 x 24 grid, and the round button that shows one.
//
// Thread: the UI thread (the paths are pure and built once).

#include <QAbstractButton>
#include <QColor>
#include <QPainterPath>
#include <optional>

namespace qv {

enum class PlaybackGlyph {
  play,
  pause,
  stop,
  skipToStart,
  rewind,
  fastForward,
  volumeUp,
  volumeDown,
  volumeOff,
  soundWave,
  videoScreen,
  aspectRatio,
  close,
};

// The glyph's outline in grid units, to be filled.
const QPainterPath& playbackGlyphPath(PlaybackGlyph glyph);

// Fills the glyph scaled from 24 to `box` in `color`.
void paintPlaybackGlyph(QPainter& painter, PlaybackGlyph glyph, const QRectF& box, const QColor& color);

// A flat button of a fixed slot with the glyph centred: in `foreground`
// when given, else the icon colour where it sits (else on-surface), at 0.38
// while disabled; a hover layer of the foreground at 0.08 (0.12 pressed).
// `ringed` draws a circle outline of the glyph size around a smaller glyph.
// Clicks, Space and Enter emit clicked().
class PlaybackButton : public QAbstractButton {
  Q_OBJECT
 public:
  PlaybackButton(PlaybackGlyph glyph, qreal glyphSize, QSize slot, bool ringed = false, QWidget* parent = nullptr);

  PlaybackGlyph glyph() const { return glyph_; }
  void setGlyph(PlaybackGlyph glyph);
  const std::optional<QColor>& foreground() const { return foreground_; }
  void setForeground(std::optional<QColor> foreground);
  // The colour the glyph is painted in now.
  QColor resolvedForeground();
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  PlaybackGlyph glyph_;
  qreal glyphSize_;
  QSize slot_;
  bool ringed_;
  std::optional<QColor> foreground_;
};

}  // namespace qv
