/*
 * Turns one scanned file into a list row and passes the user's taps on without acting on them
 * itself. The constructor lays out the parts that this kind of row needs and then calls setState,
 * the path by which later changes reach the check, the toggle and the highlight. A tap or a
 * Replace change goes out through the row's actions, and nothing here ticks the check but
 * setState, so the owner must answer onTap with a new state.
 */
#include "screens/import/batch_import_review_row.h"

#include "ui/dialog_text.h"
#include "ui/form_controls.h"
#include "ui/foundation/plain_text.h"
#include "ui/metadata_pill.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/text_look.h"
#include "ui/widgets/theme_watch.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace qv {

using namespace Qt::StringLiterals;

// The order settles overlaps: a row for which both duplicate tests hold is reported as in the
// library. An unreadable row without a reason gives an empty string, not none, so it still gets a
// status label.
std::optional<QString> batchImportRowStatus(const BatchImportRow& row) {
  if (row.kind == BatchImportRowKind::unreadable) return row.reason.value_or(QString());
  if (row.isLibraryDuplicate()) {
    const QString artist = row.existingArtist.value_or(QString());
    return artist.isEmpty() ? u"Already in library"_s : u"Already in library · "_s + artist;
  }
  if (row.isDuplicateInFolder()) return u"Duplicate in folder"_s;
  return std::nullopt;
}

QString batchImportRowHeadline(const BatchImportRow& row) {
  return row.artist.isEmpty() ? row.title : row.title + u" · "_s + row.artist;
}

// `row` is read only in here. Handlers that run later use checkable_ or copied values, so the row
// data need not outlive the constructor.
BatchImportReviewRow::BatchImportReviewRow(const BatchImportRow& row, int rowIndex, BatchImportReviewRowState state,
                                           BatchImportReviewRowActions actions, QWidget* parent)
    : LibraryRowHighlight(state.highlighted, new QWidget, parent),
      rowIndex_(rowIndex),
      checkable_(row.kind != BatchImportRowKind::unreadable),
      state_(state),
      actions_(std::move(actions)) {
  setObjectName(u"batch-import-row"_s);
  QWidget* content = child();
  auto* line = new QHBoxLayout(content);
  line->setContentsMargins(8, 4, 8, 4);
  line->setSpacing(8);
  check_ = new QCheckBox(content);
  // Without focus the space key cannot tick the check behind the owner's back.
  check_->setFocusPolicy(Qt::NoFocus);
  // The row takes the click, so that a tap anywhere toggles it once.
  check_->setAttribute(Qt::WA_TransparentForMouseEvents);
  check_->setAccessibleName(batchImportRowHeadline(row));
  line->addWidget(check_);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(1);
  // This stretch and the one at the end centre the texts vertically, whether there are two lines
  // or three.
  texts->addStretch(1);
  auto* first = new QHBoxLayout;
  auto* headline = new DialogElidedLabel(batchImportRowHeadline(row), content);
  headline->setObjectName(u"batch-import-row-title"_s);
  watchTheme(headline, [headline](const AppTheme& theme) { applyTextStyle(headline, dialogBodyStyle(theme.scheme)); });
  first->addWidget(headline, 1);
  MetadataPillOptions pill;
  pill.text = row.formatLabel;
  pill.fontSize = 12;
  first->addWidget(new MetadataPill(std::move(pill), content));
  texts->addLayout(first);
  auto* fileName = new DialogElidedLabel(row.fileName(), content);
  fileName->setObjectName(u"batch-import-row-file"_s);
  watchTheme(fileName,
             [fileName](const AppTheme& theme) { applyTextStyle(fileName, dialogCaptionStyle(theme.scheme)); });
  texts->addWidget(fileName);
  if (const std::optional<QString> status = batchImportRowStatus(row)) {
    auto* label = new DialogElidedLabel(*status, content);
    status_ = label;
    label->setObjectName(u"batch-import-row-status"_s);
    const bool unreadable = row.kind == BatchImportRowKind::unreadable;
    watchTheme(label, [label, unreadable](const AppTheme& theme) {
      const QColor colour = unreadable ? theme.scheme.error : QColor::fromRgba(kBatchImportDuplicateAmber);
      applyTextStyle(label, dialogCaptionStyle(theme.scheme).withColor(colour));
    });
    texts->addWidget(label);
  }
  texts->addStretch(1);
  line->addLayout(texts, 1);

  if (row.isLibraryDuplicate()) {
    toggle_ = new FlatToggle(
        u"New"_s, u"Replace"_s, state.replace,
        [this](bool replace) {
          // state_ is read at the time of the change, so one setState with interactive off
          // silences the toggle.
          if (state_.interactive && actions_.onReplaceChanged) actions_.onReplaceChanged(replace);
        },
        u"Import as a new song, or replace the one in your library"_s, QString(), content);
    toggle_->setObjectName(u"batch-import-row-replace"_s);
    if (!actions_.inTabOrder) toggle_->setFocusPolicy(Qt::ClickFocus);
    line->addWidget(toggle_);
  }
  if (!checkable_) {
    auto* faded = new QGraphicsOpacityEffect(content);
    faded->setOpacity(0.5);
    content->setGraphicsEffect(faded);
  }
  // Comes last because setState uses check_ and, where there is one, toggle_.
  setState(state);
}

// An unreadable row's check stays disabled even while the list is interactive.
void BatchImportReviewRow::setState(BatchImportReviewRowState state) {
  state_ = state;
  setHighlighted(state.highlighted);
  check_->setChecked(state.checked);
  check_->setEnabled(checkable_ && state.interactive);
  if (toggle_) {
    toggle_->setValue(state.replace);
    toggle_->setEnabled(state.interactive);
  }
}

void BatchImportReviewRow::mousePressEvent(QMouseEvent* event) {
  // Taken even where nothing reacts: passed on, a click would reach the
  // route behind the dialog as a click on its barrier.
  event->accept();
}

// Requiring the release inside the row lets the user cancel a tap by dragging off before letting
// go.
void BatchImportReviewRow::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() == Qt::LeftButton && checkable_ && state_.interactive && rect().contains(event->pos()) &&
      actions_.onTap) {
    actions_.onTap();
  }
}

}  // namespace qv
