// Renders the two wordmarks and the dark brand icon. The wordmarks: the word "Quorvella" in DejaVu Sans Bold on a
// transparent ground with a rounded underline, light letters for dark themes
// and dark letters for light ones, at twice the widest size the views show
// (320 logical pixels). Built and run by make_wordmarks.sh; not part of the
// application.
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace {

void render(const QString& family, QColor letters, QColor underline, const QString& out) {
  QImage image(640, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QFont font(family);
  font.setPixelSize(104);
  font.setBold(true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
  painter.setFont(font);
  painter.setPen(letters);
  painter.drawText(QRect(0, 0, 640, 132), Qt::AlignCenter, QStringLiteral("Quorvella"));
  QPainterPath bar;
  bar.addRoundedRect(QRectF(96, 136, 448, 8), 4, 4);
  painter.fillPath(bar, underline);
  painter.end();
  image.save(out);
}

// The dark brand icon: the letter Q in the dark theme's letters on a
// rounded square of the dark ground, underlined like the wordmark.
void renderIcon(const QString& family, const QString& out) {
  QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath ground;
  ground.addRoundedRect(QRectF(0, 0, 80, 80), 18, 18);
  painter.fillPath(ground, QColor(0x1B, 0x1B, 0x21));
  QFont font(family);
  font.setPixelSize(56);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(QColor(0xEF, 0xEE, 0xF3));
  painter.drawText(QRect(0, 0, 80, 70), Qt::AlignCenter, QStringLiteral("Q"));
  QPainterPath bar;
  bar.addRoundedRect(QRectF(22, 64, 36, 6), 3, 3);
  painter.fillPath(bar, QColor(0x8C, 0x9E, 0xFF));
  painter.end();
  image.save(out);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const int id =
      QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
  const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
  render(family, QColor(0xEF, 0xEE, 0xF3), QColor(0x8C, 0x9E, 0xFF), QStringLiteral("wordmark-dark.png"));
  render(family, QColor(0x1B, 0x1B, 0x21), QColor(0x3F, 0x51, 0xB5), QStringLiteral("wordmark-light.png"));
  renderIcon(family, QStringLiteral("icon-dark.png"));
  return 0;
}
