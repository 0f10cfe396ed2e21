/*
 * Checks that a line edit refuses Ctrl+V while the clipboard holds the one text the guard's
 * callback names, and otherwise pastes and types as usual.
 */
#include "screens/editor/same_clipboard_paste_guard.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <memory>

namespace qv {
namespace {

TEST(SameClipboardPasteGuard, CtrlVOfTheImportedClipboardLeavesTheTitle_OtherTextPastes) {
  const QString chart = u"Title: Blue Moon\nKey: G\n\nVerse 1:\n[G]Blue moon"_qs;
  auto field = std::make_unique<QLineEdit>();
  std::optional<QString> refused = chart;
  // The callback captures `refused` by reference, so the same guard sees the later reset.
  new SameClipboardPasteGuard(field.get(), [&refused] { return refused; });
  field->setText(u"Blue"_qs);
  QClipboard* clipboard = QGuiApplication::clipboard();

  clipboard->setText(chart);
  QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), u"Blue"_qs);
  // With all of "Blue" selected, a paste let through would replace it, so refusal must protect the
  // selection too.
  field->selectAll();
  QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), u"Blue"_qs);

  clipboard->setText(u" Moon"_qs);
  // Drops the selection and moves to the end; otherwise " Moon" would replace "Blue" instead of
  // following it.
  field->end(false);
  QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), u"Blue Moon"_qs);
  QTest::keyClicks(field.get(), u"!"_qs);
  EXPECT_EQ(field->text(), u"Blue Moon!"_qs);

  // Once the import is forgotten, the chart pastes like any text.
  refused.reset();
  clipboard->setText(u"x"_qs);
  QTest::keyClick(field.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(field->text(), u"Blue Moon!x"_qs);
  clipboard->clear();
}

}  // namespace
}  // namespace qv
