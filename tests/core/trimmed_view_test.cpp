/*
 * Checks that trimmedView cuts what trimUnicode cuts, but returns a view into the given text.
 */
#include "core/trimmed_view.h"
#include "core/text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

TEST(TrimmedView, TrimsLikeTrimUnicodeWithoutACopy) {
  for (const QString& text : {u"  a b  "_s, u"\uFEFFx\u3000"_s, u"\u0085y\r\n"_s, u"plain"_s, u"   "_s, u""_s}) {
    const QStringView view = trimmedView(text);
    EXPECT_EQ(view.toString(), trimUnicode(text)) << text.toStdString();
    // Only a view with content has to point into the text.
    if (!view.isEmpty()) {
      EXPECT_GE(view.data(), text.constData());
      EXPECT_LE(view.data() + view.size(), text.constData() + text.size());
    }
  }
}
