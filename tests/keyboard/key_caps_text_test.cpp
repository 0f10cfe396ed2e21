// Splitting keys texts into caps, separators and a note.
#include "keyboard/key_caps_text.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using Kind = KeyCapsPart::Kind;

// The three builders fill only the fields their kind uses: caps carry names, while separators and
// notes carry text.
KeyCapsPart caps(QStringList names) { return {Kind::caps, std::move(names), {}}; }
KeyCapsPart sep(QString text) { return {Kind::separator, {}, std::move(text)}; }
KeyCapsPart note(QString text) { return {Kind::note, {}, std::move(text)}; }

// Renders the parts as one line, so a failed comparison prints something readable. "Ctrl+F or /"
// becomes [Ctrl, F] "or" [/].
QString show(const std::vector<KeyCapsPart>& parts) {
  QStringList out;
  for (const auto& p : parts) {
    if (p.kind == Kind::caps) out << u'[' + p.caps.join(u", "_s) + u']';
    if (p.kind == Kind::separator) out << u'"' + p.text + u'"';
    if (p.kind == Kind::note) out << u"note "_s + p.text;
  }
  return out.join(u' ');
}

}  // namespace

// A slash separates only with spaces around it, so "Left/Right" stays one cap while "Home / End"
// becomes two. A plus joins caps into one group, yet a plus standing alone, or after a space, is a
// cap itself. Separators with no cap before them are dropped, and text holding nothing else gives
// an empty list.
TEST(SplitKeyCaps, FollowsTheKeysLabelConventions) {
  struct Case {
    QString keys;
    std::vector<KeyCapsPart> parts;
  };
  const Case cases[] = {
      {u"Ctrl+F or /"_s, {caps({u"Ctrl"_s, u"F"_s}), sep(u"or"_s), caps({u"/"_s})}},
      {u"Arrows, Home / End, PgUp / PgDn"_s,
       {caps({u"Arrows"_s}), sep(u","_s), caps({u"Home"_s}), sep(u"/"_s), caps({u"End"_s}), sep(u","_s),
        caps({u"PgUp"_s}), sep(u"/"_s), caps({u"PgDn"_s})}},
      {u"1-9 or Left/Right"_s, {caps({u"1-9"_s}), sep(u"or"_s), caps({u"Left/Right"_s})}},
      {u"F8 (hold)"_s, {caps({u"F8"_s}), note(u"hold"_s)}},
      {u"(hold)"_s, {note(u"hold"_s)}},
      {u"Ctrl+Shift+Space"_s, {caps({u"Ctrl"_s, u"Shift"_s, u"Space"_s})}},
      {u"Ctrl +"_s, {caps({u"Ctrl"_s, u"+"_s})}},
      {u"+"_s, {caps({u"+"_s})}},
      {u"Ctrl++"_s, {caps({u"Ctrl"_s})}},
      {u", F"_s, {caps({u"F"_s})}},
      {u""_s, {}},
      {u"   "_s, {}},
      {u" , , "_s, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(show(splitKeyCaps(c.keys)), show(c.parts)) << c.keys.toStdString();
}
