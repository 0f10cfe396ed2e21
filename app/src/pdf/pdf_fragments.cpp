#include "pdf/pdf_fragments.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace qv {
namespace {

constexpr double kDefaultCharWidth = 6.0;
// Ink gaps between pieces, in character widths: below kTouching two pieces
// are one word, up to kWordGap they are one space apart, beyond it a run of
// spaces stood between them.
constexpr double kTouching = 0.55;
constexpr double kWordGap = 1.8;
// The same from the end of a word's advance: one space is about one width.
constexpr double kAdvanceWordGap = 1.5;
// The character width's sampling gives up after this many characters per
// pair asked for, on a page whose characters mostly have no box.
constexpr int kSampleVisitsPerPair = 4;

bool isBreak(QChar c) { return c == u'\r' || c == u'\n'; }

struct Range {
  int start = 0;
  int end = 0;  // exclusive
  int size() const { return end - start; }
};

// A measured piece of a printed line: characters of the page text and their ink.
struct Piece {
  Range range;
  QRectF box;
  bool advanceBox = false;  // its right edge is where its advance ends, not its ink's
};

struct Fragment {
  QString text;
  QList<int> sources;  // page-text index of each character, -1 for a space put in here
  QRectF box;
};

class Builder {
 public:
  Builder(const PdfRawPageText& raw, const PdfRunProbe& probe)
      : raw_(raw), probe_(probe), probesLeft_(kPdfProbeBudget / std::max<qsizetype>(raw.text.size(), 1)) {}

  PdfPageText build() {
    const QList<Range> lines = printedLines();
    const QList<QList<QRectF>> runsOfLines = assignRuns(lines);
    sampleCharWidth(lines, runsOfLines);
    QList<Fragment> fragments;
    for (int i = 0; i < lines.size(); ++i) {
      const QList<Piece> pieces =
          piecesOf(lines[i], runsOfLines.isEmpty() ? ask(lines[i].start, lines[i].size()) : runsOfLines[i]);
      appendJoined(pieces, fragments);
    }
    return pageTextOf(fragments);
  }

 private:
  const QString& text() const { return raw_.text; }

  // Stretches between line breaks that hold a printed character.
  QList<Range> printedLines() const {
    QList<Range> lines;
    int start = 0;
    const int size = static_cast<int>(text().size());
    for (int i = 0; i <= size; ++i) {
      if (i < size && !isBreak(text()[i])) continue;
      const Range line = trimmed({start, i});
      if (line.size() > 0) lines.append(line);
      start = i + 1;
    }
    return lines;
  }

  Range trimmed(Range r) const {
    while (r.start < r.end && text()[r.start].isSpace()) ++r.start;
    while (r.end > r.start && text()[r.end - 1].isSpace()) --r.end;
    return r;
  }

  // The runs of each line when consecutive vertically overlapping runs make
  // exactly as many groups as there are lines; empty when they do not, and
  // each line's runs are then asked for.
  QList<QList<QRectF>> assignRuns(const QList<Range>& lines) const {
    QList<QList<QRectF>> groups;
    QRectF span;
    for (const QRectF& run : raw_.runs) {
      if (run.width() <= 0 && run.height() <= 0) continue;
      if (groups.isEmpty() || run.top() >= span.bottom() || run.bottom() <= span.top()) {
        groups.emplaceBack();
        span = run;
      } else {
        span = span.united(run);
      }
      groups.last().append(run);
    }
    if (groups.size() != lines.size()) return {};
    return groups;
  }

  bool canAsk(qsizetype probes) const { return probes <= probesLeft_; }

  // The probe, while the page's budget lasts; nothing once it is spent.
  QList<QRectF> ask(int start, int length) {
    if (!canAsk(1)) return {};
    --probesLeft_;
    return probe_(start, length);
  }

  std::optional<QRectF> inkOf(int start, int length) {
    std::optional<QRectF> ink;
    for (const QRectF& run : ask(start, length)) ink = ink ? ink->united(run) : run;
    return ink;
  }

  std::optional<QRectF> charBox(int index) {
    const auto known = charBoxes_.find(index);
    if (known != charBoxes_.end()) return known->second;
    std::optional<QRectF> box = inkOf(index, 1);
    // The library gives the characters it put in an empty box at the page's corner.
    if (box && box->width() <= 0 && box->height() <= 0) box.reset();
    charBoxes_.emplace(index, box);
    return box;
  }

  // The median distance between the left edges of neighbouring characters,
  // over the first pairs of the longest lines printed as one run: the plain
  // body text, rather than a title band set in several fonts or glyphs
  // placed one by one. Other lines follow, longest first.
  void sampleCharWidth(const QList<Range>& lines, const QList<QList<QRectF>>& runsOfLines) {
    QList<qsizetype> order;
    for (qsizetype i = 0; i < lines.size(); ++i) order.append(i);
    const auto oneRun = [&](qsizetype i) { return !runsOfLines.isEmpty() && runsOfLines[i].size() == 1; };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
      if (oneRun(a) != oneRun(b)) return oneRun(a);
      return lines[a].size() > lines[b].size();
    });
    std::vector<double> distances;
    int pairs = 0;
    int visits = 0;
    for (const qsizetype index : order) {
      const Range& line = lines[index];
      std::optional<QRectF> previous;
      for (int i = line.start; i < line.end && pairs < kPdfSampledCharPairs; ++i) {
        if (++visits > kSampleVisitsPerPair * kPdfSampledCharPairs) break;
        const std::optional<QRectF> box = charBox(i);
        if (previous && box) {
          ++pairs;
          const double d = box->left() - previous->left();
          if (std::isfinite(d) && d > 0) distances.push_back(d);
        }
        previous = box;
      }
      if (pairs >= kPdfSampledCharPairs || visits > kSampleVisitsPerPair * kPdfSampledCharPairs) break;
    }
    if (distances.empty()) return;
    std::sort(distances.begin(), distances.end());
    charWidth_ = distances[distances.size() / 2];
  }

  QList<Range> wordsOf(Range r) const {
    QList<Range> words;
    int i = r.start;
    while (i < r.end) {
      while (i < r.end && text()[i].isSpace()) ++i;
      const int start = i;
      while (i < r.end && !text()[i].isSpace()) ++i;
      if (i > start) words.append({start, i});
    }
    return words;
  }

  int printedCount(Range r) const {
    int n = 0;
    for (int i = r.start; i < r.end; ++i) n += text()[i].isSpace() ? 0 : 1;
    return n;
  }

  QList<Piece> piecesOf(Range line, const QList<QRectF>& runs) {
    const QList<Range> words = wordsOf(line);
    if (runs.size() == 1) {
      const bool collapsed = words.size() > 1 && runs[0].width() > (line.size() + 1) * charWidth_;
      if (!collapsed) return {{line, runs[0]}};
      if (auto measured = measuredWords(words, runs[0])) return *measured;
    } else if (!runs.isEmpty() && runs.size() == words.size()) {
      QList<Piece> pieces;
      for (int i = 0; i < words.size(); ++i) pieces.append({words[i], runs[i]});
      return pieces;
    } else if (!runs.isEmpty() && runs.size() == printedCount(line)) {
      QList<Piece> pieces;
      int next = 0;
      for (int i = line.start; i < line.end; ++i) {
        if (!text()[i].isSpace()) pieces.append({{i, i + 1}, runs[next++]});
      }
      return pieces;
    }
    return measuredChars(line, runs);
  }

  // A line the budget no longer covers: one piece where its runs are, if
  // any are known.
  QList<Piece> unmeasured(Range line, const QList<QRectF>& runs) const {
    if (runs.isEmpty()) return {};
    QRectF box = runs.first();
    for (const QRectF& run : runs) box = box.united(run);
    return {{line, box}};
  }

  // The words of a run whose spaces were collapsed: each later word is
  // measured; the first starts at the run's left edge, and its right edge is
  // taken where its characters' advance ends.
  std::optional<QList<Piece>> measuredWords(const QList<Range>& words, const QRectF& run) {
    if (!canAsk(words.size() - 1)) return std::nullopt;
    QRectF first = run;
    first.setRight(run.left() + words.first().size() * charWidth_);
    QList<Piece> pieces{{words.first(), first, true}};
    for (qsizetype i = 1; i < words.size(); ++i) {
      const std::optional<QRectF> measured = inkOf(words[i].start, words[i].size());
      if (!measured || measured->width() <= 0) return std::nullopt;
      pieces.append({words[i], *measured});
    }
    return pieces;
  }

  // Every printed character its own piece; one the library gives no box
  // joins the piece before it.
  QList<Piece> measuredChars(Range line, const QList<QRectF>& runs) {
    if (!canAsk(printedCount(line))) return unmeasured(line, runs);
    QList<Piece> pieces;
    for (int i = line.start; i < line.end; ++i) {
      if (text()[i].isSpace()) continue;
      const std::optional<QRectF> box = charBox(i);
      if (box) {
        pieces.append({{i, i + 1}, *box});
      } else if (!pieces.isEmpty() && pieces.last().range.end == i) {
        pieces.last().range.end = i + 1;
      }
    }
    return pieces;
  }

  enum class Join { direct, space, split };

  Join joinOf(const Piece& before, const Piece& after) const {
    const double gap = (after.box.left() - before.box.right()) / charWidth_;
    if (gap < -kTouching || gap > (before.advanceBox ? kAdvanceWordGap : kWordGap)) return Join::split;
    bool spaced = false;
    for (int i = before.range.end; i < after.range.start; ++i) spaced = spaced || text()[i].isSpace();
    if (spaced || gap >= kTouching) return Join::space;
    return Join::direct;
  }

  void appendJoined(const QList<Piece>& pieces, QList<Fragment>& fragments) const {
    if (pieces.isEmpty()) return;
    double lineTop = pieces.first().box.top();
    for (const Piece& p : pieces) lineTop = std::min(lineTop, p.box.top());
    const qsizetype first = fragments.size();
    for (int i = 0; i < pieces.size(); ++i) {
      const Piece& p = pieces[i];
      const Join join = i == 0 ? Join::split : joinOf(pieces[i - 1], p);
      if (join == Join::split) {
        fragments.append({QString(), {}, p.box});
      } else {
        Fragment& f = fragments.last();
        if (join == Join::space) {
          f.text += u' ';
          f.sources.append(-1);
        }
        f.box = f.box.united(p.box);
      }
      Fragment& f = fragments.last();
      // Spaces inside a run stay as the library gave them, one at a time.
      for (int c = p.range.start; c < p.range.end; ++c) {
        f.text += text()[c];
        f.sources.append(c);
      }
    }
    for (qsizetype i = first; i < fragments.size(); ++i) fragments[i].box.setTop(lineTop);
  }

  PdfBox upward(const QRectF& r) const {
    return {
        .left = r.left(), .top = raw_.pageHeight - r.top(), .right = r.right(), .bottom = raw_.pageHeight - r.bottom()};
  }

  PdfPageText pageTextOf(const QList<Fragment>& fragments) const {
    PdfPageText page;
    for (const Fragment& f : fragments) {
      if (!page.fullText.isEmpty()) page.fullText += u'\n';
      PdfTextFragment out{.start = static_cast<int>(page.fullText.size()),
                          .length = static_cast<int>(f.text.size()),
                          .bounds = upward(f.box),
                          .charBoxes = {}};
      qsizetype measured = 0;
      for (qsizetype i = 0; i < f.sources.size(); ++i) {
        const auto known = f.sources[i] < 0 ? charBoxes_.end() : charBoxes_.find(f.sources[i]);
        if (known != charBoxes_.end() && known->second) measured = i + 1;
      }
      for (qsizetype i = 0; i < measured; ++i) {
        const auto known = f.sources[i] < 0 ? charBoxes_.end() : charBoxes_.find(f.sources[i]);
        out.charBoxes.append(known != charBoxes_.end() && known->second ? std::optional(upward(*known->second))
                                                                        : std::nullopt);
      }
      page.fullText += f.text;
      page.fragments.append(out);
    }
    return page;
  }

  const PdfRawPageText& raw_;
  const PdfRunProbe& probe_;
  qsizetype probesLeft_;
  std::map<int, std::optional<QRectF>> charBoxes_;
  double charWidth_ = kDefaultCharWidth;
};

}  // namespace

PdfPageText buildPageFragments(const PdfRawPageText& raw, const PdfRunProbe& probe) {
  return Builder(raw, probe).build();
}

}  // namespace qv
