// Note cards, stacks and pins on the offscreen platform, driven through the
// window with QTest mouse events so that Qt's own enter, leave and hit
// testing decide, as for a user.
#include "ui/chart/note_cards.h"
#include "ui/chart/note_pins.h"

#include "chart_view_host.h"
#include "fakes/fake_timers.h"
#include "support/run_task.h"
#include "ui/chart/chart_gesture_layer.h"
#include "ui/chart/scroll_notification.h"
#include "ui/foundation/text_scale_scope.h"

#include <gtest/gtest.h>
#include <QCursor>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace qv::test {
namespace {

ResolvedNote noteOf(const QString& id, const QString& body, bool band = false, bool own = true, bool orphaned = false) {
  ResolvedNote n;
  n.note.id = id;
  n.note.body = body;
  n.note.visibility = band ? NoteVisibility::Band : NoteVisibility::Private;
  n.note.anchorText = QStringLiteral("line");
  n.isOwn = own;
  n.lineIndex = 0;
  n.orphaned = orphaned;
  return n;
}

const QString kLong = QString(QStringLiteral("Watch the drummer for the break, then build. ")).repeated(12);

// A window with a pin (or several) standing on a plain page.
// A window with pins on a page inside a scroll area, as on a chart.
struct PinScene {
  explicit PinScene(QSize size = {800, 600}) {
    host.window.resize(size);
    area = new QScrollArea(&host.window);
    area->setFrameShape(QFrame::NoFrame);
    area->setGeometry(QRect(QPoint(0, 0), size));
    page = new QWidget;
    page->resize(size);
    area->setWidget(page);
  }
  AnchoredNotePin* addPin(AnchoredNotePinParams p, QPoint at) {
    if (!p.openNoteId) p.openNoteId = &open;
    auto* pin = new AnchoredNotePin(std::move(p), page);
    pin->move(at);
    pin->show();
    return pin;
  }
  void show() {
    host.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
    drainEvents();
  }
  QWindow* win() { return host.window.windowHandle(); }
  QPoint inWindow(QWidget* w, QPoint local) { return w->mapTo(&host.window, local); }
  // Through the platform's cursor, which also tells the window that the
  // pointer entered it, as a real pointer does.
  void moveTo(QPoint p) {
    QCursor::setPos(win()->mapToGlobal(p));
    drainEvents();
  }
  void click(QPoint p, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(win(), button, {}, p);
    drainEvents();
  }

  ChartViewHost host;
  QScrollArea* area = nullptr;
  QWidget* page = nullptr;
  OpenNoteNotifier open;
};

AnchoredNotePinParams singlePin(const QString& id, std::optional<NotePinOverlayPlacement> placement = std::nullopt) {
  AnchoredNotePinParams p;
  p.note = noteOf(id, QStringLiteral("Capo on 2 from here"));
  p.placement = placement;
  p.fontSize = 14;
  return p;
}

TEST(NotePinGlyph, CountAndOrphanMark) {
  EXPECT_EQ(NotePinGlyph({false, 10}).countText(), QStringLiteral("9+"));
  EXPECT_EQ(NotePinGlyph({false, 9}).countText(), QStringLiteral("9"));
  EXPECT_EQ(NotePinGlyph({false, 2}).countText(), QStringLiteral("2"));
  EXPECT_EQ(NotePinGlyph({false, 1}).countText(), std::nullopt);

  PinScene scene;
  AnchoredNotePinParams group = singlePin(QStringLiteral("a"));
  for (int i = 0; i < 3; ++i)
    group.lineNotes.push_back(noteOf(QString::number(i), QStringLiteral("n"), false, true, i == 2));
  AnchoredNotePin* pin = scene.addPin(group, {10, 10});
  AnchoredNotePin* single = scene.addPin(singlePin(QStringLiteral("b")), {60, 10});
  scene.show();
  EXPECT_TRUE(pin->glyph().hasOrphan);
  EXPECT_EQ(pin->glyph().count, 3);
  EXPECT_FALSE(single->glyph().hasOrphan);

  // GIVEN a drawn pin THEN its square is in the tertiary container colour
  const ColorScheme& scheme = themeOf(&scene.host.window).scheme;
  const QImage image = single->grab().toImage();
  EXPECT_EQ(image.pixelColor(7, 16).rgb(), scheme.tertiaryContainer.rgb());
  EXPECT_NE(image.pixelColor(16, 16).rgb(), scheme.tertiaryContainer.rgb());  // the icon
  EXPECT_NE(image.pixelColor(4, 16).rgb(), scheme.tertiaryContainer.rgb());   // outside the 20 square
  // AND a "?" in the error colour stands at the top right of an orphan's pin
  const QImage orphan = pin->grab().toImage();
  int errorish = 0;
  for (int y = 0; y < 14; ++y) {
    for (int x = 18; x < 32; ++x) {
      const QColor c = orphan.pixelColor(x, y);
      if (std::abs(c.red() - scheme.error.red()) < 40 && std::abs(c.green() - scheme.error.green()) < 40 &&
          std::abs(c.blue() - scheme.error.blue()) < 40)
        ++errorish;
    }
  }
  EXPECT_GT(errorish, 3);
}

TEST(AnchoredNotePin, HoverOpensLeavingClosesAndTheCardKeepsItOpen) {
  // GIVEN a pin with its card to the right
  PinScene scene;
  AnchoredNotePin* pin = scene.addPin(singlePin(QStringLiteral("a")), {100, 100});
  scene.show();
  // WHEN the pointer hovers it THEN the card opens
  scene.moveTo(scene.inWindow(pin, {16, 16}));
  ASSERT_NE(pin->card(), nullptr);
  EXPECT_EQ(pin->state(), AnchoredNotePin::State::openByHover);
  // WHEN it leaves for empty space THEN the card closes
  scene.moveTo({600, 500});
  EXPECT_EQ(pin->card(), nullptr);
  EXPECT_EQ(pin->state(), AnchoredNotePin::State::closed);
  // WHEN it comes back and moves from the pin onto the card THEN the card stays
  scene.moveTo(scene.inWindow(pin, {16, 16}));
  ASSERT_NE(pin->card(), nullptr);
  const QPoint onCard = pin->card()->mapTo(&scene.host.window, pin->card()->rect().center());
  scene.moveTo(onCard);
  EXPECT_NE(pin->card(), nullptr);
  // AND leaving the card closes it
  scene.moveTo({700, 550});
  EXPECT_EQ(pin->card(), nullptr);
}

TEST(AnchoredNotePin, ClicksPinUnpinAndCloseOutside) {
  PinScene scene;
  int edits = 0;
  AnchoredNotePinParams first = singlePin(QStringLiteral("a"));
  first.onEdit = [&] { ++edits; };
  AnchoredNotePin* a = scene.addPin(first, {100, 100});
  AnchoredNotePin* b = scene.addPin(singlePin(QStringLiteral("b")), {100, 400});
  scene.show();
  const QPoint onA = scene.inWindow(a, {16, 16});

  // WHEN a pin is clicked THEN it is pinned and the open note is its id
  scene.moveTo(onA);
  scene.click(onA);
  EXPECT_EQ(scene.open.value(), QStringLiteral("a"));
  EXPECT_EQ(a->state(), AnchoredNotePin::State::pinned);
  ASSERT_NE(a->card(), nullptr);

  // WHEN the pinned pin is clicked while hovering THEN the card closes and
  // stays closed until the pointer leaves and returns
  scene.click(onA);
  EXPECT_EQ(scene.open.value(), std::nullopt);
  EXPECT_EQ(a->card(), nullptr);
  scene.moveTo(onA + QPoint(1, 1));
  EXPECT_EQ(a->card(), nullptr);
  scene.moveTo({600, 300});
  scene.moveTo(onA);
  EXPECT_NE(a->card(), nullptr);

  // WHEN one pin is pinned and then another THEN the first closes
  scene.click(onA);
  ASSERT_EQ(scene.open.value(), QStringLiteral("a"));
  scene.open.setValue(QStringLiteral("b"));
  drainEvents();
  scene.moveTo({600, 300});
  EXPECT_EQ(a->card(), nullptr);
  EXPECT_NE(b->card(), nullptr);

  // WHEN a click lands outside a pinned card THEN it closes
  scene.click({650, 320});
  EXPECT_EQ(scene.open.value(), std::nullopt);
  EXPECT_EQ(b->card(), nullptr);

  // AND a right click edits an own note, and does nothing without onEdit
  scene.click(onA, Qt::RightButton);
  scene.click(scene.inWindow(b, {16, 16}), Qt::RightButton);
  EXPECT_EQ(edits, 1);
}

// GIVEN a pinned card WHEN a page is pushed over the chart THEN the card
// leaves the window's overlay and the pin is no longer pinned
TEST(AnchoredNotePin, HiddenChart_ClosesAPinnedOrHoveredCard) {
  for (const bool pinned : {true, false}) {
    PinScene scene;
    AnchoredNotePin* pin = scene.addPin(singlePin(QStringLiteral("a")), {100, 100});
    auto* pushed = new QWidget(&scene.host.window);
    pushed->setGeometry(scene.area->geometry());
    pushed->hide();
    scene.show();
    const QPoint onPin = scene.inWindow(pin, {16, 16});
    scene.moveTo({600, 500});
    scene.moveTo(onPin);
    if (pinned) scene.click(onPin);
    ASSERT_NE(pin->card(), nullptr) << pinned;
    scene.area->hide();
    pushed->show();
    drainEvents();
    EXPECT_EQ(pin->overlay(), nullptr) << pinned;
    EXPECT_EQ(scene.open.value(), std::nullopt) << pinned;
    EXPECT_EQ(pin->state(), AnchoredNotePin::State::closed) << pinned;
    // AND back on the chart the pin opens again on hover
    pushed->hide();
    scene.area->show();
    drainEvents();
    scene.moveTo({600, 500});
    scene.moveTo(onPin);
    EXPECT_NE(pin->card(), nullptr) << pinned;
  }
}

TEST(AnchoredNotePin, OpenCard_FollowsTheChartWhenItScrolls) {
  PinScene scene;
  scene.page->resize(800, 2000);
  AnchoredNotePin* pin = scene.addPin(singlePin(QStringLiteral("a")), {100, 200});
  scene.show();
  scene.moveTo(scene.inWindow(pin, {16, 16}));
  ASSERT_NE(pin->card(), nullptr);
  const int before = pin->card()->mapToGlobal(QPoint()).y();
  scene.area->verticalScrollBar()->setValue(40);
  QCoreApplication::processEvents();
  ASSERT_NE(pin->card(), nullptr);
  EXPECT_EQ(pin->card()->mapToGlobal(QPoint()).y(), before - 40);
}

TEST(AnchoredNotePin, Overlay_TailAndPositionFollowTheDirection) {
  using D = NotePinOverlayDirection;
  struct Case {
    D direction;
    NoteTailEdge edge;
  };
  for (const Case& c : std::vector<Case>{{D::below, NoteTailEdge::top},
                                         {D::above, NoteTailEdge::bottom},
                                         {D::left, NoteTailEdge::right},
                                         {D::right, NoteTailEdge::left}}) {
    PinScene scene;
    // The anchor row is 40 high, 4 above the pin's top; a roomy window
    // keeps below below; above is forced by a pin near the bottom.
    const QPoint at = c.direction == D::above ? QPoint(400, 540) : QPoint(400, 200);
    AnchoredNotePinParams p = singlePin(QStringLiteral("a"), NotePinOverlayPlacement{c.direction, 200, -150, 24, 60});
    AnchoredNotePin* pin = scene.addPin(p, at);
    pin->setParams([&] {
      AnchoredNotePinParams q = p;
      q.openNoteId = &scene.open;
      q.anchorBounds = [pin]() -> std::optional<QRectF> {
        return QRectF(pin->mapToGlobal(QPoint(0, -4)), QSizeF(300, 40));
      };
      return q;
    }());
    scene.show();
    scene.open.setValue(QStringLiteral("a"));
    drainEvents();
    auto* card = qobject_cast<NoteCardBody*>(pin->card());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->params().tailEdge, c.edge);
    const QPointF pinTop = pin->mapToGlobal(QPoint(0, 0));
    const QRectF rect(card->mapToGlobal(card->cardRect().topLeft().toPoint()), card->cardRect().size());
    switch (c.direction) {
      case D::below:
        EXPECT_NEAR(rect.left(), pinTop.x() - 150, 1);
        EXPECT_NEAR(rect.top(), pinTop.y() - 4 + 40 + 6, 1);
        EXPECT_EQ(card->width(), 200);
        break;
      case D::above:
        EXPECT_NEAR(rect.left(), pinTop.x() - 150, 1);
        EXPECT_NEAR(rect.bottom(), pinTop.y() - 4 - 6, 1);
        break;
      case D::left:
        EXPECT_NEAR(rect.right(), pinTop.x() - 4, 1);
        EXPECT_NEAR(rect.center().y(), pinTop.y() + 16, 1);
        break;
      case D::right:
        EXPECT_NEAR(rect.left(), pinTop.x() + 32 + 4, 1);
        EXPECT_NEAR(rect.center().y(), pinTop.y() + 16, 1);
        break;
    }
  }
}

struct Listener final : ScrollNotificationListener {
  bool scrollNotified(const ScrollNotification&) override {
    ++heard;
    return false;
  }
  int heard = 0;
};

TEST(AnchoredNotePin, GroupCard_ScrollsFromTheBottomAboveAndIsLimitedBelow) {
  for (const bool above : {true, false}) {
    PinScene scene;
    Listener listener;
    listenToScrolling(&scene.host.window, &listener);
    AnchoredNotePinParams p =
        singlePin(QStringLiteral("n0"),
                  NotePinOverlayPlacement{above ? NotePinOverlayDirection::above : NotePinOverlayDirection::below, 200,
                                          -100, 24, 900});
    for (int i = 0; i < 8; ++i) p.lineNotes.push_back(noteOf(QStringLiteral("n%1").arg(i), kLong.left(120)));
    AnchoredNotePin* pin = scene.addPin(p, above ? QPoint(300, 560) : QPoint(300, 150));
    scene.show();
    scene.open.setValue(QStringLiteral("n0"));
    drainEvents();
    auto* scroll = qobject_cast<QScrollArea*>(pin->card());
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0) << above;
    if (above) {
      // THEN the note nearest the pin shows first
      EXPECT_EQ(bar->value(), bar->maximum());
    } else {
      // THEN the card ends at the window's bottom (600) and scrolls
      const int bottom = scroll->mapTo(&scene.host.window, QPoint(0, scroll->height())).y();
      EXPECT_LE(bottom, 600);
      EXPECT_LT(scroll->height(), scroll->widget()->height());
    }
    // AND its scroll notifications stop at the card
    const int heard = listener.heard;
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.heard, heard);
  }
  // A pin whose row reaches past the chart's bottom leaves no room: never negative.
  PinScene scene({800, 36});
  AnchoredNotePinParams p =
      singlePin(QStringLiteral("n0"), NotePinOverlayPlacement{NotePinOverlayDirection::below, 200, -100, 24, 900});
  for (int i = 0; i < 3; ++i) p.lineNotes.push_back(noteOf(QStringLiteral("n%1").arg(i), QStringLiteral("x")));
  AnchoredNotePin* pin = scene.addPin(p, {300, 0});
  scene.show();
  scene.open.setValue(QStringLiteral("n0"));
  drainEvents();
  ASSERT_NE(pin->card(), nullptr);
  ASSERT_EQ(pin->shownPlacement()->direction, NotePinOverlayDirection::below);
  EXPECT_GE(pin->card()->height(), 0);
  EXPECT_LE(pin->card()->height(), kNoteTailDepth);
}

TEST(NoteCardBody, WidthLookAndTail) {
  ChartViewHost host;
  const auto card = [&](NoteCardParams p) {
    auto* c = new NoteCardBody(std::move(p), &host.window);
    return c;
  };
  NoteCardParams shortCard;
  shortCard.body = QStringLiteral("Hold");
  shortCard.fontSize = 14;
  EXPECT_EQ(card(shortCard)->cardWidth(), 160);
  NoteCardParams longCard = shortCard;
  longCard.body = kLong;
  EXPECT_EQ(card(longCard)->cardWidth(), 220);
  NoteCardParams narrow = shortCard;
  narrow.cardMaxWidth = 134;
  EXPECT_EQ(card(narrow)->cardWidth(), 134);
  NoteCardParams topTail = shortCard;
  topTail.showTail = true;
  topTail.tailEdge = NoteTailEdge::top;
  topTail.cardMaxWidth = 200;
  topTail.tailOffset = 40;
  NoteCardBody* top = card(topTail);
  EXPECT_EQ(top->cardWidth(), 200);
  EXPECT_EQ(top->cardRect().top(), kNoteTailDepth);
  EXPECT_EQ(*top->tailRect(), QRectF(computeNoteTailCenterX(200, 40) - 5, 0, 10, 6));
  NoteCardParams sideTail = shortCard;
  sideTail.showTail = true;
  sideTail.tailEdge = NoteTailEdge::left;
  NoteCardBody* side = card(sideTail);
  EXPECT_EQ(*side->tailRect(), QRectF(0, 8, 6, 10));
  EXPECT_EQ(side->elevation(), 0);
  NoteCardParams floating = shortCard;
  floating.floating = true;
  EXPECT_EQ(card(floating)->elevation(), 3);
  // The body sits inside the padding of 8 and 6.
  NoteCardBody* plain = card(shortCard);
  EXPECT_EQ(plain->bodyArea()->geometry().topLeft(), QPoint(8, 6));
  EXPECT_EQ(plain->height(), plain->bodyArea()->height() + 12);
}

// GIVEN a flat card WHEN it becomes floating and the theme changes THEN its
// elevation and colour move there over 200 ms of frames, from where they
// were, and end exactly on the new look
TEST(NoteCardBody, ShapeChanges_AnimateOver200ms) {
  ChartViewHost host;
  FakeTimers timers;
  NoteCardParams p;
  p.body = QStringLiteral("Hold");
  p.fontSize = 14;
  p.timers = &timers;
  auto* card = new NoteCardBody(p, &host.window);
  const NoteCardShape flat = card->shape();
  EXPECT_EQ(flat.elevation, 0);
  EXPECT_EQ(flat.radius, kNoteCardRadius);
  EXPECT_EQ(flat.color, host.theme->theme().scheme.tertiaryContainer);
  EXPECT_EQ(timers.pending(), 0);  // the first look is not animated

  p.floating = true;
  card->setParams(p);
  EXPECT_EQ(card->elevation(), 0);
  timers.advance(std::chrono::milliseconds(96));
  EXPECT_GT(card->elevation(), 0);
  EXPECT_LT(card->elevation(), 3);
  const QColor before = flat.color;
  host.theme->setTheme(buildAppTheme(AppThemeChoice::acoustic));
  const QColor after = host.theme->theme().scheme.tertiaryContainer;
  ASSERT_NE(after, before);
  const qreal midway = card->elevation();
  timers.advance(std::chrono::milliseconds(96));
  // The colour has left the old one without reaching the new one, and the
  // elevation goes on from where it was.
  EXPECT_NE(card->shape().color, before);
  EXPECT_NE(card->shape().color, after);
  EXPECT_GT(card->elevation(), midway);
  timers.advance(std::chrono::milliseconds(104));
  EXPECT_EQ(card->shape(), (NoteCardShape{after, kNoteCardRadius, 3}));
  EXPECT_EQ(timers.pending(), 0);
}

TEST(NoteCardBody, OverflowShowsTheBarAndFadeAndIsMeasuredOnlyOnChange) {
  ChartViewHost host;
  NoteCardParams p;
  p.body = kLong;
  p.fontSize = 14;
  NoteCardBody card(p, &host.window);
  EXPECT_TRUE(card.overflows());
  EXPECT_EQ(card.bodyArea()->height(), 92);
  EXPECT_TRUE(hasDirectTouchDragBehavior(card.bodyArea()));
  const int measures = card.overflowMeasures();
  card.setParams(p);
  EXPECT_EQ(card.overflowMeasures(), measures);
  p.body = QStringLiteral("short");
  card.setParams(p);
  EXPECT_EQ(card.overflowMeasures(), measures + 1);
  EXPECT_FALSE(card.overflows());
}

TEST(NoteCardBody, TapsEditOnlyWithOnEdit) {
  ChartViewHost host;
  host.window.resize(400, 300);
  int edits = 0;
  NoteCardParams p;
  p.body = QStringLiteral("Tap me");
  p.fontSize = 14;
  auto* inert = new NoteCardBody(p, &host.window);
  p.onEdit = [&] { ++edits; };
  auto* editable = new NoteCardBody(p, &host.window);
  editable->move(0, 100);
  host.window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
  for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
    QTest::mouseClick(host.window.windowHandle(), b, {}, inert->geometry().center());
    QTest::mouseClick(host.window.windowHandle(), b, {}, editable->geometry().center());
  }
  EXPECT_EQ(edits, 2);
}

TEST(NoteCardStack, GapsTailAndWhoMayEdit) {
  ChartViewHost host;
  std::vector<QString> edited;
  NoteCardStackParams p;
  p.lineNotes = {noteOf(QStringLiteral("a"), QStringLiteral("mine")), noteOf(QStringLiteral("b"), kLong, true, false),
                 noteOf(QStringLiteral("c"), QStringLiteral("theirs"), false, false)};
  p.onEditNote = [&](const ResolvedNote& n) { edited.push_back(n.note.id); };
  p.authorLabelOf = [](const ResolvedNote& n) { return std::optional<QString>(QStringLiteral("by ") + n.note.id); };
  p.fontSize = 14;
  p.tailEdge = NoteTailEdge::bottom;
  p.gapAfterLast = true;
  NoteCardStack stack(p, &host.window);
  const auto& cards = stack.cards();
  ASSERT_EQ(cards.size(), 3u);
  EXPECT_EQ(cards[1]->y(), std::lround(cards[0]->layoutHeight() + 4));
  EXPECT_NEAR(stack.layoutHeight(),
              cards[0]->layoutHeight() + cards[1]->layoutHeight() + cards[2]->layoutHeight() + 3 * 4, 1e-9);
  EXPECT_EQ(stack.width(), std::max({cards[0]->width(), cards[1]->width(), cards[2]->width()}));
  EXPECT_FALSE(cards[0]->params().showTail);
  EXPECT_TRUE(cards[2]->params().showTail);  // the last, next to a pin below it
  EXPECT_TRUE(cards[0]->params().onEdit);
  EXPECT_FALSE(cards[1]->params().onEdit);
  EXPECT_EQ(cards[0]->params().authorLabel, std::nullopt);
  EXPECT_EQ(cards[1]->params().authorLabel, QStringLiteral("by b"));
  cards[0]->params().onEdit();
  EXPECT_EQ(edited, std::vector<QString>{QStringLiteral("a")});
  // A card is kept by note id across new params.
  NoteCardBody* kept = cards[1];
  p.tailEdge = NoteTailEdge::top;
  p.gapAfterLast = false;
  stack.setParams(p);
  EXPECT_EQ(stack.cards()[1], kept);
  EXPECT_TRUE(stack.cards()[0]->params().showTail);
  EXPECT_NEAR(stack.layoutHeight(), cards[0]->layoutHeight() + kept->layoutHeight() + cards[2]->layoutHeight() + 8,
              1e-9);
}

TEST(NoteCardStack, EstimateEqualsBuild) {
  ChartViewHost host;
  const qreal f = 15;
  for (const bool band : {false, true}) {
    for (const QString& body : {QStringLiteral("Short"), kLong, QString()}) {
      NoteCardStackParams p;
      p.lineNotes = {noteOf(QStringLiteral("a"), body, band, false)};
      p.authorLabelOf = [](const ResolvedNote&) { return std::optional<QString>(QStringLiteral("Ana")); };
      p.fontSize = f;
      p.cardMaxWidth = 200;
      p.gapAfterLast = true;
      NoteCardStack stack(p, &host.window);
      const qreal estimate = estimateNoteApparatusHeight(noteBodyStyle(&stack, f), noteHeaderStyle(&stack, f),
                                                         {{body, band}}, textScaleOf(&stack), f, 200);
      EXPECT_NEAR(stack.layoutHeight(), estimate, 0.5) << band << " " << body.size();
      EXPECT_NEAR(stack.height(), estimate, 0.5) << band << " " << body.size();
    }
  }
}

TEST(NoteCardBody, FollowsTheTextScaleLikeItsEstimate) {
  ChartViewHost host;
  auto* scaled = new QWidget(&host.window);
  new TextScaleScope(scaled, TextScaler{1.35});
  NoteCardParams p;
  p.body = QStringLiteral("Half time feel in the bridge, then back");
  p.fontSize = 14;
  p.isBandNote = true;
  p.authorLabel = QStringLiteral("Mo");
  p.cardMaxWidth = 200;
  NoteCardBody plain(p, &host.window);
  NoteCardBody big(p, scaled);
  EXPECT_GT(big.layoutHeight(), plain.layoutHeight());
  const auto estimate = [&](QWidget* w) {
    return estimateNoteCardHeight(p.body, noteBodyStyle(w, 14), noteHeaderStyle(w, 14), true, textScaleOf(w), 14, 200);
  };
  EXPECT_NEAR(big.layoutHeight() + 4, estimate(&big), 0.5);
  EXPECT_NEAR(plain.layoutHeight() + 4, estimate(&plain), 0.5);
}

TEST(NoteCardBody, MarkupShowsLiterally) {
  ChartViewHost host;
  NoteCardParams p;
  p.body = QStringLiteral("<b>x</b><img src=\"x.png\">");
  p.fontSize = 14;
  p.isBandNote = true;
  p.authorLabel = QStringLiteral("<i>Mo</i>");
  NoteCardBody markup(p, &host.window);
  // Shown as its characters the text is far wider than a bold "x".
  const TextStyle style = noteBodyStyle(&markup, 14);
  EXPECT_GT(noteBodyWrappedHeight(p.body, style, {}, 1000), 0);
  QTextLayout layout;
  layoutNoteText(layout, p.body, style, {}, 1000);
  EXPECT_EQ(layout.text(), p.body);
  EXPECT_GT(layout.lineAt(0).naturalTextWidth(), 100);
  const QImage image = markup.grab().toImage();
  writeTestImage(image, u"chart", u"note_card_markup");
}

}  // namespace
}  // namespace qv::test
