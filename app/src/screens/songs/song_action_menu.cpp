#include "screens/songs/song_action_menu.h"

#include "ui/tags/tag_popup.h"
#include "ui/theme/app_theme.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qv {

namespace {
constexpr int kActionMenuWidth = 240;
}  // namespace

QWidget* showSongActionMenu(QWidget* owner, std::vector<LibraryMenuEntry> entries, QPoint global) {
  if (!owner || entries.empty()) return nullptr;
  QWidget* window = owner->window();
  TagPopup popup = openTagPopup(owner, [] {});
  auto* surface = new QWidget(popup.barrier);
  surface->setObjectName(QStringLiteral("song-action-menu"));
  surface->setAutoFillBackground(true);
  QPalette palette = surface->palette();
  palette.setColor(QPalette::Window, themeForPainting(owner).scheme.surfaceContainerHigh);
  surface->setPalette(palette);
  auto* column = new QVBoxLayout(surface);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  int height = 8;
  for (LibraryMenuEntry& entry : entries) {
    QString text = entry.label;
    if (!entry.keysLabel.isEmpty()) text += QStringLiteral("    ") + entry.keysLabel;
    auto* button = new QPushButton(text, surface);
    button->setFlat(true);
    button->setFixedHeight(static_cast<int>(entry.height));
    button->setEnabled(static_cast<bool>(entry.onChosen));
    QObject::connect(button, &QPushButton::clicked, button, [close = popup.close, run = entry.onChosen] {
      close();
      if (run) run();
    });
    column->addWidget(button);
    height += static_cast<int>(entry.height);
  }
  QPoint at = window->mapFromGlobal(global);
  at.setX(std::clamp(at.x(), 0, std::max(0, window->width() - kActionMenuWidth)));
  at.setY(std::clamp(at.y(), 0, std::max(0, window->height() - height)));
  surface->setGeometry(at.x(), at.y(), kActionMenuWidth, height);
  surface->show();
  return surface;
}

}  // namespace qv
