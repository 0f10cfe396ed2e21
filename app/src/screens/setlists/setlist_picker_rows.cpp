#include "screens/setlists/setlist_picker_rows.h"

#include "ui/artwork/generated_art.h"
#include "ui/artwork/song_artwork.h"
#include "ui/foundation/plain_text.h"
#include "ui/library/library_row_highlight.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/icon_view.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qv {

namespace {

constexpr qreal kPickerArtSize = 36;
constexpr qreal kPickerArtRadius = 5;

}  // namespace

PickerRow::PickerRow(PickerRowInputs inputs, QWidget* parent)
    : QWidget(parent), onTap_(std::move(inputs.onTap)), checked_(inputs.checked) {
  if (!inputs.objectName.isEmpty()) setObjectName(inputs.objectName);
  if (inputs.tooltip) setToolTip(*inputs.tooltip);
  auto* body = new QWidget;
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(12);
  if (inputs.art) row->addWidget(inputs.art);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  QLabel* title = plainLabel(inputs.title);
  title->setObjectName(QStringLiteral("picker-row-title"));
  texts->addWidget(title);
  QLabel* subtitle = inputs.subtitle ? plainLabel(*inputs.subtitle) : nullptr;
  if (subtitle) texts->addWidget(subtitle);
  row->addLayout(texts, 1);
  watchTheme(this, [title, subtitle](const AppTheme& theme) {
    applyTextStyle(title, theme.text.bodyMedium);
    if (subtitle) applyTextStyle(subtitle, theme.text.bodySmall);
  });
  if (inputs.alreadyOnSetlist) {
    auto* mark = new IconView(ViewIcon::check, 18);
    mark->setObjectName(QStringLiteral("picker-row-on-setlist"));
    mark->setToolTip(QStringLiteral("Already on setlist"));
    row->addWidget(mark);
  }
  if (inputs.checked) {
    auto* box = new QCheckBox;
    box->setChecked(*inputs.checked);
    box->setFocusPolicy(Qt::NoFocus);
    // The row decides: a click on the box is a click on the row.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(box);
  }
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(new LibraryRowHighlight(inputs.highlighted, body));
}

void PickerRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && onTap_) {
    onTap_();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

QWidget* setlistPickerArt(const QString& name) { return new GeneratedArt(name, kPickerArtSize); }

QWidget* setlistPickerCreateIcon() {
  auto* icon = new IconView(ViewIcon::add, 24);
  icon->setFixedSize(static_cast<int>(kPickerArtSize), static_cast<int>(kPickerArtSize));
  return icon;
}

QWidget* songPickerArt(const SongSummary& song, SpotifyMetadataService* metadata) {
  return new SongArtwork(song, metadata, kPickerArtSize, kPickerArtRadius);
}

}  // namespace qv
