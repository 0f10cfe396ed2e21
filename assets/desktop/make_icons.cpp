// Renders the application icon (app.quorvella.Quorvella.svg) as the PNG of
// each hicolor size into icons/<size>.png. Built and run by make_icons.sh;
// not part of the application.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QSvgRenderer svg(QStringLiteral("app.quorvella.Quorvella.svg"));
  if (!svg.isValid()) return 1;
  for (const int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    painter.end();
    if (!image.save(QStringLiteral("icons/%1.png").arg(size))) return 1;
  }
  return 0;
}
