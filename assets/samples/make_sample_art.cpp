// Draws the pictures of the sample and tour songs and the two bands' logos:
// abstract motifs (a two-colour ground, soft discs, wave bands, rings and a
// scatter of dots) from a fixed seed per file, so every run writes the same
// images. No text, no photograph, nothing traced. 512 × 512 PNG. Built and
// run by make_sample_art.sh; not part of the application.
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <cmath>

namespace {

// The badge and the ranges of the random positions are written out for 512, so another side means
// changing those numbers too.
constexpr int kSide = 512;

// The seed of a file: the FNV-1a hash of its path.
quint32 seedOf(const QString& path) {
  // The hash relies on unsigned arithmetic wrapping modulo 2^32. Since the path is the seed,
  // renaming a file changes its whole picture.
  quint32 hash = 2166136261u;
  for (const char byte : path.toUtf8()) {
    // Plain char may be signed; a byte above 127 would then be sign-extended and disturb the upper
    // 24 bits as well.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

// Each call takes one number from the generator, so adding, dropping or moving a call changes
// everything drawn after it in that file.
QColor hueColor(QRandomGenerator& random, int hue, int saturation, int value) {
  // The upper bound is exclusive, so the jitter runs from -18 to 18.
  const int jitter = random.bounded(-18, 19);
  // Adding 360 keeps the remainder from going negative: hue 5 with jitter -18 gives 347. Hues past
  // 359, which callers reach by adding offsets, wrap round as well.
  return QColor::fromHsv((hue + jitter + 360) % 360, saturation, value);
}

void drawGround(QPainter& painter, QRandomGenerator& random, int hue) {
  QLinearGradient ground(0, 0, kSide, kSide);
  ground.setColorAt(0, hueColor(random, hue, 150, 110));
  // The far corner lies 40 to 99 degrees further round the colour wheel, before jitter, and is
  // darker than the first one.
  ground.setColorAt(1, hueColor(random, hue + 40 + random.bounded(60), 170, 60));
  painter.fillRect(0, 0, kSide, kSide, ground);
}

void drawDiscs(QPainter& painter, QRandomGenerator& random, int hue) {
  // Gives 3 to 6 discs.
  const int count = 3 + random.bounded(4);
  for (int i = 0; i < count; ++i) {
    const QPointF centre(random.bounded(kSide), random.bounded(kSide));
    const double radius = 60 + random.bounded(170);
    QRadialGradient glow(centre, radius);
    QColor inner = hueColor(random, hue + random.bounded(120), 120, 230);
    inner.setAlpha(150);
    QColor outer = inner;
    // The rim keeps the inner colour and loses only its opacity, so the disc fades into the ground
    // without a visible edge.
    outer.setAlpha(0);
    glow.setColorAt(0, inner);
    glow.setColorAt(1, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius, radius);
  }
}

void drawWaves(QPainter& painter, QRandomGenerator& random, int hue) {
  const int count = 2 + random.bounded(4);
  for (int i = 0; i < count; ++i) {
    // The base lies between 80 and 439 and the amplitude between 15 and 64, so the middle of the
    // line stays between 16 and 503, inside the picture.
    const double base = 80 + random.bounded(360);
    const double amplitude = 15 + random.bounded(50);
    const double length = 120 + random.bounded(260);
    // Gives 0 to 6.27, just short of a full turn in radians, in steps of 0.01.
    const double phase = random.bounded(628) / 100.0;
    QPainterPath wave;
    wave.moveTo(0, base + amplitude * std::sin(phase));
    // Steps of 8 land exactly on 512, so the wave reaches the right edge. Even the shortest
    // wavelength, 120, gets 15 segments.
    for (int x = 8; x <= kSide; x += 8)
      wave.lineTo(x, base + amplitude * std::sin(phase + 6.2832 * x / length));
    QColor line = hueColor(random, hue + 180, 90, 245);
    line.setAlpha(110 + random.bounded(90));
    // drawDiscs leaves its gradient brush set, and drawPath would fill the open wave with it.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(line, 3 + random.bounded(9), Qt::SolidLine, Qt::RoundCap));
    painter.drawPath(wave);
  }
}

void drawRings(QPainter& painter, QRandomGenerator& random, int hue) {
  // The centre stays between 128 and 383 on both axes, in the middle half of the picture.
  const QPointF centre(128 + random.bounded(256), 128 + random.bounded(256));
  const int count = 2 + random.bounded(4);
  for (int i = 0; i < count; ++i) {
    // The first ring has radius 40. The step is drawn afresh for each ring, so the spacing is
    // uneven: the second has 65 to 94 and the third 90 to 148, which can even fall inside the
    // second.
    const double radius = 40 + i * (25 + random.bounded(30));
    QColor ring = hueColor(random, hue + 90, 60, 255);
    ring.setAlpha(90 + random.bounded(80));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring, 2 + random.bounded(6)));
    // drawArc counts in sixteenths of a degree. The span below is 120 to 339 degrees, so no ring
    // closes.
    const int start = random.bounded(360) * 16;
    painter.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), start,
                    (120 + random.bounded(220)) * 16);
  }
}

void drawDots(QPainter& painter, QRandomGenerator& random, int hue) {
  const int count = 12 + random.bounded(30);
  // Without this the last ring's pen would outline the dots.
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < count; ++i) {
    QColor dot = hueColor(random, hue + 200, 40, 255);
    dot.setAlpha(120 + random.bounded(120));
    painter.setBrush(dot);
    const double radius = 2 + random.bounded(9);
    painter.drawEllipse(QPointF(random.bounded(kSide), random.bounded(kSide)), radius, radius);
  }
}

// A logo: a rounded square badge with concentric arcs and a centre disc.
void drawBadge(QPainter& painter, QRandomGenerator& random, int hue) {
  QPainterPath badge;
  // A margin of 56 on both sides of 400 fills the 512 pixels, which centres the badge on 256, the
  // centre of the arcs and the disc below.
  badge.addRoundedRect(QRectF(56, 56, 400, 400), 96, 96);
  QColor light = hueColor(random, hue + 30, 60, 250);
  // Applies to the fill alone, so the ground shows through the badge. The border takes its own
  // jittered colour and stays opaque.
  light.setAlpha(60);
  painter.setPen(QPen(hueColor(random, hue + 30, 50, 255), 10));
  painter.setBrush(light);
  painter.drawPath(badge);
  for (int i = 0; i < 3; ++i) {
    // Gives 70, 110 and 150. With half the pen width added, the outermost arc reaches 157, inside
    // the badge's half width of 200.
    const double radius = 70 + 40 * i;
    painter.setPen(QPen(hueColor(random, hue + 60 * i, 110, 250), 14, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // The arcs start at 30, 80 and 130 degrees and each span 250, so their 110-degree gaps are
    // turned by 50 from one to the next.
    painter.drawArc(QRectF(256 - radius, 256 - radius, 2 * radius, 2 * radius), (30 + 50 * i) * 16, 250 * 16);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(hueColor(random, hue + 180, 120, 250));
  // The disc ends at 34, clear of the innermost arc, whose inner edge is at 63.
  painter.drawEllipse(QPointF(256, 256), 34, 34);
}

bool render(const QString& path, bool logo) {
  // A generator of its own makes each picture independent of the ones rendered before it. The
  // order of the calls below matters twice: it sets what lies on top and which random numbers each
  // step receives.
  QRandomGenerator random(seedOf(path));
  const int hue = random.bounded(360);
  QImage image(kSide, kSide, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  drawGround(painter, random, hue);
  drawDiscs(painter, random, hue);
  if (logo) {
    drawBadge(painter, random, hue);
  } else {
    drawWaves(painter, random, hue);
    drawRings(painter, random, hue);
    drawDots(painter, random, hue);
  }
  // Ends painting before the save, so the image is no longer held by an active painter.
  painter.end();
  // save does not create folders, so art and tour/art must already exist under the working
  // directory; otherwise it returns false.
  return image.save(path, "PNG");
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList pictures{
      QStringLiteral("art/amazing_grace.png"),
      QStringLiteral("art/greensleeves.png"),
      QStringLiteral("art/home_on_the_range.png"),
      QStringLiteral("art/oh_my_darling_clementine.png"),
      QStringLiteral("art/when_the_saints_go_marching_in.png"),
      QStringLiteral("art/wildwood_flower.png"),
      QStringLiteral("tour/art/tour_1_autoscroll.png"),
      QStringLiteral("tour/art/tour_2_hide_chords.png"),
      QStringLiteral("tour/art/tour_3_performance_mode.png"),
      QStringLiteral("tour/art/tour_4_font_sizing.png"),
      QStringLiteral("tour/art/tour_5_chord_diagrams.png"),
      QStringLiteral("tour/art/tour_6_transpose_and_capo.png"),
      QStringLiteral("tour/art/tour_7_youtube_video.png"),
      QStringLiteral("tour/art/tour_8_spotify_and_audio.png"),
      QStringLiteral("tour/art/chordpro_1_chords_and_lyrics.png"),
      QStringLiteral("tour/art/chordpro_2_sections.png"),
      QStringLiteral("tour/art/chordpro_3_comments.png"),
      QStringLiteral("tour/art/chordpro_4_tab_blocks.png"),
      QStringLiteral("tour/art/chordpro_5_song_details.png"),
      QStringLiteral("tour/art/chordpro_6_chord_names.png"),
  };
  const QStringList logos{QStringLiteral("art/sample_band_logo.png"), QStringLiteral("tour/art/tour_band_logo.png")};
  for (const QString& path : pictures) {
    // The first failure ends the run with exit code 1, and pictures already written stay on disk.
    if (!render(path, false)) return 1;
  }
  for (const QString& path : logos) {
    if (!render(path, true)) return 1;
  }
  return 0;
}
