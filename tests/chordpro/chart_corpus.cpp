/*
 * Supplies chart texts as QStrings: short inputs that each press on a point of the syntax, then a
 * few longer charts that mix many constructs. Both tables hold UTF-16 literals, and chartCorpus()
 * copies them into one vector in table order, edge cases first. The texts carry no expected
 * results, so they suit checks that must hold for whatever chart is given.
 */
#include "chart_corpus.h"

using namespace Qt::StringLiterals;

namespace {

const char16_t* const kEdgeCases[] = {
    u"",
    u"\n",
    u"a\r\nb",
    u"{soc}\nla\n{eoc}",
    u"{start_of_verse}\nx\n{end_of_chorus}",
    u"{start_of_verse}\na\n{capo: 2}\nb\n{end_of_verse}",
    u"{start_of_solo: Lead}\n[E]la\n{end_of_solo}",
    u"{start_of_my solo}\n{start_of_abc}\nla\n{end_of_abc}",
    u"a\n{eoc}\nb",
    u"{Title : X}\n{title}\n{title:}\n{}\n{ : x}\n{a}{b}\n{a: x}{b}\n  {key: G}  ",
    u"{sov: Verse 1}\nla",
    u"{title:X}\n[G]Hi",
    u"{T:Home}",
    u"{c:}\n{ci: a}\n{cb: a}\n[Intro]\n[Bridge]\n[A Part]\n[Am]\n[D/F#]\n[N.C.]",
    u"[C\u266Fm]  la \n[C\u0394 7]\n[C\u03947]la",
    u"# note\n{sot}\n# note\n{comment: x}\n[G]e|--\n{eot}\n{c: [G] riff}",
    u"{sot}\ne|--\n{end_of_tab: x}\nafter",
    u"{sot}\ne|--",
    u"[G]Hello [C]world\nHi [G]\n[G][C]\nHi [G\n[G] | [C] x2\n[G] (x2)\n[G] X 3",
    u"{sog 4x4 Intro}\n| G . | C . |\n| D % |\n{eog}",
    u"{start_of_grid shape='4x4'}\n|: G . :|\n{end_of_grid}\r\n",
    u"{start_of_grid label='Solo' shape='4x4'}\n|| Am . | E7 . |.\n{eog}",
    u"{start_of_grid: Solo}\r\n| G / % %% |\r\n:|: C :|:\r",
    u"{sog 1+4x2+4}\n| G . | C . |\n| D % |\nplay softly\n{eog}",
    u"{sog}\n|S G |\n| G . C |\nG . |\n| : |\n\n{c: x}\n# skip\n[Intro]\n{eog}",
    u"{sog}\n[G]play softly\n{eog}\n",
    u"{key: G}\n{sog}\n| G . | C . |\n{eog}\n[G]la [D]x",
    u"{key: C}\n{capo: 2}\n[A#]x [C]y",
    u"{key: x}\n{key: }\n{title: G}\n[Bb]la",
    u"[Am]x [E]y [D#]z",
    u"{meta: Capo 3}\n{capo: 1}\n{meta: capo}\n{new_page}\n{np}",
    u"[N.C.]la [x]y [am]z [E\u266Dm7]w",
    u"{",
    u"}",
    u"{:}",
    u"[",
    u"]",
    u"[]x",
    u"[[G]x",
    u"{sog",
    u"|",
    u"\r",
    u"\uFEFF{title: With a mark}\n\u00A0\n",
    u"a\rb\nc\r",
};

// Whole charts as they are written in practice.
const char16_t* const kCharts[] = {
    u"{title: Morning Road}\n{artist: The Quiet Band}\n{key: D}\n{tempo: 96}\n{capo: 2}\n\n"
    u"{start_of_verse: Verse 1}\n[D]Down the morning [A/C#]road\n[Bm]Where the river [G]flows\n"
    u"{end_of_verse}\n\n{start_of_chorus}\n[G]Sing it [D]loud, [A]sing it [Bm]clear\n"
    u"{comment_italic: softly}\n[G]All the [A]way back [D]home\n{end_of_chorus}\n\n"
    u"{start_of_bridge}\n[Em7]Oh [F#m]oh [G]oh\n{end_of_bridge}\n\n{sog: Outro}\n| D . A . | Bm . G . |\n"
    u"|: G . :| D . |.\n{eog}\n\n{sot: Riff}\ne|-----2-3-|\nB|---3-----|\n{eot}\n\n[Intro]\n[D] [A] | [Bm] [G] x2\n",
    u"{t: Zwei Welten}\r\n{st: live}\r\n{key: Ebm}\r\n\r\n{soc}\r\n[Ebm]Eins [Cb]zwei [Gb/Bb]drei\r\n{eoc}\r\n"
    u"{start_of_solo: Gitarre}\r\n[Ab7]la [Db]la\r\n{end_of_solo}\r\n{sog 4x4}\r\n| Ebm . . . | Cb . Gb . |\r\n"
    u"{eog}\r\n# a note for the band\r\n{cb: Fine}\r\n",
    u"[G]Loose lines [C]without a section\n\n{comment: then a verse without a closer}\n{sov}\n[Am]la\n"
    u"{sob}\n[F]bridge cut by a directive\n{new_page}\nafter the page\n{sog}\n| G |\nnot a row\n",
};

}  // namespace

// Builds a new vector on each call, so a caller may change its copy without affecting another
// test.
std::vector<QString> chartCorpus() {
  std::vector<QString> out;
  // The view measures the literal up to its terminating NUL, so a text with a NUL inside would be
  // cut there. toString() then makes a deep copy.
  for (const char16_t* text : kEdgeCases) out.push_back(QStringView(text).toString());
  for (const char16_t* text : kCharts) out.push_back(QStringView(text).toString());
  return out;
}
