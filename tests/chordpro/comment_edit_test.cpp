/*
 * Checks edits that insert, replace or delete one comment line directly in the chart text, located
 * by an offset or by a line span from the parser.
 */
#include "chordpro/comment_edit.h"

#include "chordpro/test_print.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(CommentEdit, InsertReplaceDeleteOneLine) {
  EXPECT_EQ(insertComment(u"a\nb"_s, 2, CommentLine(u"x"_s, CommentStyle::italic)), u"a\n{comment_italic: x}\nb"_s);
  EXPECT_EQ(insertComment(u"a\n"_s, 2, CommentLine(u"x"_s, CommentStyle::plain)), u"a\n{comment: x}\n"_s);
  EXPECT_EQ(insertComment(u""_s, 0, CommentLine(u""_s, CommentStyle::plain)), u"{comment: }\n"_s);

  const QString crlf = u"{c: a}\r\nb"_s;
  const auto spans = parseChordProWithOffsets(crlf).lineSpans;
  // The span includes the "\r", so the whole "\r\n" goes and the new line ends in "\n".
  EXPECT_EQ(replaceCommentLine(crlf, spans.at(0), CommentLine(u"z"_s, CommentStyle::box)), u"{comment_box: z}\nb"_s);
  EXPECT_EQ(deleteCommentLine(crlf, spans.at(0)), u"b"_s);

  const QString last = u"a\n{c: x}"_s;
  EXPECT_EQ(deleteCommentLine(last, parseChordProWithOffsets(last).lineSpans.at(1)), u"a\n"_s);
}

TEST(CommentEdit, OffsetsAndSpansThatDoNotFitChangeNothing) {
  const QString text = u"ab\ncd"_s;
  const CommentLine comment(u"x"_s, CommentStyle::plain);
  // An insertion must fall on a line start, here 0 or 3. Offset 5 is the end of the text but
  // follows no break.
  for (const qsizetype offset : {-1, 1, 5, 6}) EXPECT_EQ(insertComment(text, offset, comment), text) << offset;
  const ChordProLineSpan stale[] = {
      {-1, 2, true}, {0, 9, false}, {1, 1, true}, {0, 5, false}, {0, 2, false}, {3, 2, true}, {0, -1, true},
  };
  // The break flag must match too: {0, 2, false} covers "ab" correctly but denies the "\n" after
  // it.
  for (const auto& span : stale) {
    EXPECT_FALSE(lineSpanFits(text, span)) << span.offset << "+" << span.length;
    EXPECT_EQ(replaceCommentLine(text, span, comment), text);
    EXPECT_EQ(deleteCommentLine(text, span), text);
  }
  EXPECT_TRUE(lineSpanFits(text, {0, 2, true}));
  EXPECT_TRUE(lineSpanFits(text, {3, 2, false}));
}
