/*
 * Holds the blocks of a plain-text QTextEdit at one proportional line height. The constructor
 * formats the first block, then listens to contentsChange, so applyLineHeight checks the blocks
 * touched by each later edit. Plain pastes are inserted as text and reach it by the same signal.
 */
#include "screens/editor/chart_text_field.h"

#include <algorithm>

#include <QMimeData>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace qv {

ChartTextField::ChartTextField(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(false);
  // The empty field's one block; no undo step.
  document()->setUndoRedoEnabled(false);
  applyLineHeight(0, 0);
  document()->setUndoRedoEnabled(true);
  connect(document(), &QTextDocument::contentsChange, this,
          [this](int position, int, int added) { applyLineHeight(position, position + added); });
}

void ChartTextField::insertFromMimeData(const QMimeData* source) {
  // Qt reads a source that offers Markdown first as Markdown; that stays
  // Qt's.
  const QStringList formats = source ? source->formats() : QStringList();
  if (isReadOnly() || !source || !source->hasText() || (!formats.isEmpty() && formats.first() == u"text/markdown")) {
    QTextEdit::insertFromMimeData(source);
    return;
  }
  insertPlainText(source->text());
  ensureCursorVisible();
}

void ChartTextField::applyLineHeight(int from, int to) {
  // Merging the block format changes the document and raises contentsChange again; the flag stops
  // that nested call.
  if (applying_) return;
  QTextDocument* doc = document();
  const QTextBlock block = doc->findBlock(from);
  // characterCount includes the final paragraph separator, so the last valid position is one less,
  // and a span reaching past it is cut back.
  const QTextBlock last = doc->findBlock(std::min(to, doc->characterCount() - 1));
  // This scan only reads. When each block already has the height, no edit block is opened and the
  // undo history is left alone.
  bool any = false;
  for (QTextBlock b = block; b.isValid(); b = b.next()) {
    const QTextBlockFormat format = b.blockFormat();
    if (format.lineHeightType() != QTextBlockFormat::ProportionalHeight || format.lineHeight() != kLineHeightPercent) {
      any = true;
      break;
    }
    if (b == last) break;
  }
  if (!any) return;
  applying_ = true;
  QTextCursor cursor(doc);
  cursor.joinPreviousEditBlock();
  cursor.setPosition(block.position());
  cursor.setPosition(last.isValid() ? last.position() : block.position(), QTextCursor::KeepAnchor);
  QTextBlockFormat height;
  height.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
  cursor.mergeBlockFormat(height);
  cursor.endEditBlock();
  applying_ = false;
}

}  // namespace qv
