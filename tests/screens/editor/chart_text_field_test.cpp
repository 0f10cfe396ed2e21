#include "screens/editor/chart_text_field.h"

#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qv {
namespace {

using namespace Qt::StringLiterals;

// Every line of the field lies 1.35 natural lines below the one before.
void expectChartLineHeight(const ChartTextField& field) {
  const QTextDocument* doc = field.document();
  const qreal natural = QFontMetricsF(field.font()).height();
  doc->documentLayout()->documentSize();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    SCOPED_TRACE(block.blockNumber());
    EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::ProportionalHeight);
    EXPECT_EQ(block.blockFormat().lineHeight(), ChartTextField::kLineHeightPercent);
    // The layout spaces the lines apart; each block's own box stays one line.
    if (block.next().isValid()) {
      const qreal step = doc->documentLayout()->blockBoundingRect(block.next()).top() -
                         doc->documentLayout()->blockBoundingRect(block).top();
      EXPECT_NEAR(step, natural * 1.35, natural * 0.12);
    }
  }
}

// A new text, typed lines and pasted lines all take the height, and undo
// takes back the typing in one step, not an invisible format step.
TEST(ChartTextField, EveryWayInGivesTheLineHeight) {
  ChartTextField field;
  field.resize(400, 300);
  field.show();
  field.setPlainText(u"{title: A}\n[G]la\n\nlast"_s);
  expectChartLineHeight(field);
  EXPECT_FALSE(field.document()->isUndoAvailable());

  QTextCursor end = field.textCursor();
  end.movePosition(QTextCursor::End);
  field.setTextCursor(end);
  QTest::keyClicks(&field, u"x"_s);
  QTest::keyClick(&field, Qt::Key_Return);
  QTest::keyClicks(&field, u"y"_s);
  expectChartLineHeight(field);

  // Rich text on the clipboard comes in as plain lines.
  auto* pasted = new QMimeData;
  pasted->setText(u"one\ntwo\nthree"_s);
  pasted->setHtml(u"<p style='line-height:300%'>one</p><p>two</p><p>three</p>"_s);
  QGuiApplication::clipboard()->setMimeData(pasted);
  field.paste();
  expectChartLineHeight(field);
  EXPECT_EQ(field.toPlainText(), u"{title: A}\n[G]la\n\nlastx\nyone\ntwo\nthree"_s);

  field.undo();
  EXPECT_EQ(field.toPlainText(), u"{title: A}\n[G]la\n\nlastx\ny"_s);
}

// A paste is laid out once: its lines come in with the height instead of
// taking it in a second step, which Qt lays out again. Line breaks of any
// kind split lines, a selection is replaced, and undo takes the paste back
// in one step.
TEST(ChartTextField, APasteIsLaidOutOnceWithItsLineHeight) {
  ChartTextField field;
  field.resize(400, 300);
  field.show();
  field.setPlainText(u"keep\nreplace me\nend"_s);
  QTextCursor selection = field.textCursor();
  selection.setPosition(5);
  selection.setPosition(15, QTextCursor::KeepAnchor);
  field.setTextCursor(selection);
  int layouts = 0;
  QObject::connect(field.document()->documentLayout(), &QAbstractTextDocumentLayout::update, [&layouts] { ++layouts; });
  QGuiApplication::clipboard()->setText(u"one\r\ntwo\rthree\nfour"_s);
  field.paste();
  EXPECT_EQ(layouts, 1);
  EXPECT_EQ(field.toPlainText(), u"keep\none\ntwo\nthree\nfour\nend"_s);
  EXPECT_EQ(field.textCursor().position(), 23) << "after the pasted text";
  expectChartLineHeight(field);
  field.undo();
  EXPECT_EQ(field.toPlainText(), u"keep\nreplace me\nend"_s);
}

}  // namespace
}  // namespace qv
