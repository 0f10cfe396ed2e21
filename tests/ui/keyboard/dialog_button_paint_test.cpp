// How the theme paints the dialog buttons: fill, label and corners of each
// kind in a dark and a light theme, the pointer, press, focus and disabled
// looks, a caller's style and a theme change.
#include "support/test_image.h"
#include "ui/foundation/scope.h"
#include "ui/keyboard/dialog_actions.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/button_style.h"
#include "ui/theme/theme_extensions.h"
#include "ui/theme/theme_scope.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <functional>

namespace qv::test {
namespace {

using namespace Qt::StringLiterals;

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 2) {
  // Compares channel by channel, alpha included, so an unpainted pixel cannot pass for an opaque
  // one. The default tolerance of 2 leaves room for rounding in blending: 0x3C against 0x3E
  // passes, against 0x3F it fails.
  const bool close = std::abs(actual.red() - expected.red()) <= tolerance &&
                     std::abs(actual.green() - expected.green()) <= tolerance &&
                     std::abs(actual.blue() - expected.blue()) <= tolerance &&
                     std::abs(actual.alpha() - expected.alpha()) <= tolerance;
  // Returning an AssertionResult instead of a bool lets a failed EXPECT_TRUE print both colours.
  if (close) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.name(QColor::HexArgb).toStdString() << " is not near "
                                       << expected.name(QColor::HexArgb).toStdString();
}

// `top`, with its alpha, laid over the opaque `bottom`.
QColor over(QColor top, const QColor& bottom) {
  // The alpha must be read before setAlpha(255) overwrites it; it then goes to layOver() as a
  // factor of its own.
  const qreal alpha = top.alphaF();
  top.setAlpha(255);
  return layOver(top, alpha, bottom);
}

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(static_cast<float>(alpha));
  return color;
}

// The button alone over `backdrop`; over a transparent one, what it leaves
// unpainted stays transparent.
QImage rendered(QPushButton& button, const QColor& backdrop = Qt::transparent) {
  // The format needs an alpha channel, or unpainted pixels could not be told from painted ones.
  QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(backdrop);
  // Passing DrawChildren alone leaves out DrawWindowBackground, which render() would include by
  // default. With it, the widget's background could fill the corners that the tests expect to be
  // clear.
  button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

// A host with a theme for the buttons made on it.
struct Themed {
  explicit Themed(AppThemeChoice choice) : scope(new ThemeScope(&host, buildAppTheme(choice))) {
    // A fixed test font and host size keep the label clear of the points where pixels are sampled.
    host.setFont(testFont(18));
    host.resize(200, 60);
    // Away from the pointer, which rests at the screen's origin.
    host.move(300, 300);
  }
  // Goes through the scope on every call, so after setTheme() it gives the new scheme; the
  // theme-change test relies on that.
  const ColorScheme& scheme() const { return scope->theme().scheme; }

  // Must stay declared before scope: members are built in this order, and the initialiser of scope
  // uses the finished host.
  QWidget host;
  ThemeScope* scope;
};

QPushButton* confirm(QWidget* parent, std::function<void(QPushButton&)> style = {}) {
  // The empty onConfirm keeps the button enabled; without a callback it would be painted in its
  // disabled look.
  QPushButton* button =
      dialogConfirmAction({.label = u"Hello"_s, .style = std::move(style), .onConfirm = [] {}}, parent);
  // The sample points in the tests are worked out for 140 x 40, so this size and those points have
  // to change together.
  button->resize(140, 40);
  return button;
}

class ButtonPaint : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so that every button here is painted by the
  // theme's style.
  static void SetUpTestSuite() { installThemeButtonStyle(); }
};

TEST_F(ButtonPaint, EachKindInItsLookUnderADarkAndALightTheme) {
  using Pick = QColor (*)(const AppTheme&);
  // Expected where nothing may be painted: rendered() starts from a transparent image and near()
  // compares alpha as well.
  const Pick none = [](const AppTheme&) { return QColor(Qt::transparent); };
  struct Case {
    const char* name;
    std::function<QPushButton*(QWidget*, const AppTheme&)> make;
    Pick fill;  // inside, clear of the label
    Pick edge;  // the first column, half way down
    Pick label;
  };
  // The colours are functions of the theme, not values, so the same rows serve both the dark and
  // the light run.
  const Case cases[] = {
      {"filled", [](QWidget* p, const AppTheme&) { return confirm(p); },
       [](const AppTheme& t) { return t.scheme.primary; }, [](const AppTheme& t) { return t.scheme.primary; },
       [](const AppTheme& t) { return t.scheme.onPrimary; }},
      {"text",
       [](QWidget* p, const AppTheme&) { return dialogCancelAction({.label = u"Hello"_s, .onCancel = [] {}}, p); },
       none, none, [](const AppTheme& t) { return t.scheme.onSurfaceVariant; }},
      {"outlined",
       [](QWidget* p, const AppTheme&) {
         QPushButton* button = dialogCancelAction({.label = u"Hello"_s, .onCancel = [] {}}, p);
         // The outlined look is a cancel button with another buttonKind, so the style has to
         // honour a property set after the button was made.
         button->setProperty("buttonKind", u"outlined"_s);
         return button;
       },
       none, [](const AppTheme& t) { return t.scheme.outline; }, [](const AppTheme& t) { return t.accent(); }},
      {"destructive-filled",
       [](QWidget* p, const AppTheme&) {
         return confirm(p, [](QPushButton& b) { b.setProperty("destructive", true); });
       },
       [](const AppTheme& t) { return t.scheme.error; }, [](const AppTheme& t) { return t.scheme.error; },
       [](const AppTheme& t) { return t.scheme.onError; }},
      {"destructive-text",
       [](QWidget* p, const AppTheme&) {
         return dialogSecondaryAction({.label = u"Hello"_s, .onPressed = [] {}, .destructive = true}, p);
       },
       none, none, [](const AppTheme& t) { return t.scheme.error; }},
  };
  for (const AppThemeChoice choice : {AppThemeChoice::backstage, AppThemeChoice::acoustic}) {
    const QString brightness = choice == AppThemeChoice::backstage ? u"dark"_s : u"light"_s;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + brightness.toStdString());
      Themed themed(choice);
      const AppTheme& theme = themed.scope->theme();
      QPushButton* button = c.make(&themed.host, theme);
      // The cancel and secondary buttons do not pass through confirm(), so all kinds get the
      // common size here.
      button->resize(140, 40);
      const QImage image = rendered(*button);
      writeTestImage(image, u"ui/keyboard", u"button-%1-%2"_s.arg(QLatin1String(c.name), brightness));
      // Half way along the top, 3 pixels down, the sample lies above the label; the next one, 5
      // pixels from the left at mid height, lies beside it.
      EXPECT_TRUE(near(image.pixelColor(70, 3), c.fill(theme)));
      EXPECT_TRUE(near(image.pixelColor(5, 20), c.fill(theme)));
      // Column 0 is where the kinds differ most: the outlined button shows its border here, a
      // filled one its fill, a text button nothing.
      EXPECT_TRUE(near(image.pixelColor(0, 20), c.edge(theme)));
      // Where the glyphs fall depends on the font, so the label colour is looked for in the image
      // rather than at one point.
      EXPECT_TRUE(showsColor(image, c.label(theme)));
      // One pixel in from each corner of a 140 x 40 button (138 = 140 - 2, 38 = 40 - 2). Even a
      // filled button must leave these clear, which shows that its corners are rounded.
      for (const QPoint corner : {QPoint(1, 1), QPoint(138, 1), QPoint(1, 38), QPoint(138, 38)})
        EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << corner.x() << "," << corner.y();
    }
  }
}

TEST_F(ButtonPaint, PointerPressFocusAndDisabledLooks) {
  Themed themed(AppThemeChoice::backstage);
  const ColorScheme& s = themed.scheme();
  // The disabled fill is translucent, so its expected colour can be worked out only over a known,
  // opaque ground.
  const QColor backdrop = themed.scope->theme().colors.dialog;
  struct Case {
    const char* name;
    std::function<void(QPushButton&)> set;
    QColor top;   // near the top edge, clear of the label and the ring
    QColor edge;  // two pixels in from the left edge, half way down
    QColor label;
  };
  // Tab from here brings focus to the button.
  QWidget before(&themed.host);
  // Made before any of the buttons, so it precedes them in the tab order, which follows creation.
  before.setFocusPolicy(Qt::StrongFocus);
  // Blended in two steps: the fill over the backdrop, then the label over that fill. With 200 in
  // onSurface and 50 in the backdrop, the fill is 0.12 * 200 + 0.88 * 50 = 68 and the label 0.38 *
  // 200 + 0.62 * 68, about 118.
  const QColor disabledFill = over(withAlpha(s.onSurface, 0.12), backdrop);
  const Case cases[] = {
      {"rest", [](QPushButton&) {}, s.primary, s.primary, s.onPrimary},
      {"hover", [](QPushButton& b) { b.setAttribute(Qt::WA_UnderMouse); },
       over(withAlpha(s.onPrimary, 0.08), s.primary), over(withAlpha(s.onPrimary, 0.08), s.primary), s.onPrimary},
      {"pressed", [](QPushButton& b) { b.setDown(true); }, over(withAlpha(s.onPrimary, 0.12), s.primary),
       over(withAlpha(s.onPrimary, 0.12), s.primary), s.onPrimary},
      {"focused",
       [&before](QPushButton&) {
         before.setFocus();
         QTest::keyClick(&before, Qt::Key_Tab);
       },
       s.primary, s.onPrimary, s.onPrimary},
      {"disabled", [](QPushButton& b) { b.setEnabled(false); }, disabledFill, disabledFill,
       over(withAlpha(s.onSurface, 0.38), disabledFill)},
  };
  themed.host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&themed.host));
  themed.host.activateWindow();
  // A widget has keyboard focus only in the active window, so the focused case needs more than an
  // exposed host.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&themed.host));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPushButton* button = confirm(&themed.host);
    // The host is already visible, and a child added after that stays hidden until it is shown
    // itself.
    button->show();
    // Comes after show(), since Tab passes over hidden widgets. Hover is set as an attribute
    // rather than by moving the pointer, which the host's position keeps away.
    c.set(*button);
    // Reports a focus that never arrived as such, instead of as a puzzling colour mismatch further
    // down.
    if (c.name == std::string("focused")) {
      ASSERT_TRUE(button->hasFocus());
    }
    const QImage image = rendered(*button, backdrop);
    writeTestImage(image, u"ui/keyboard", u"button-state-%1"_s.arg(QLatin1String(c.name)));
    // Sampled at 6 pixels down, not 3 as in the other tests, to get past the focus ring.
    EXPECT_TRUE(near(image.pixelColor(70, 6), c.top));
    // The wide tolerance allows for a ring pixel that is blended with the fill next to it.
    EXPECT_TRUE(near(image.pixelColor(2, 20), c.edge, 24));
    EXPECT_TRUE(showsColor(image, c.label));
    // Leaves before as the only other stop in the host, so that Tab in the focused case reaches
    // the button under test and not one from an earlier case.
    delete button;
  }
}

TEST_F(ButtonPaint, ACallersStyleWinsWhereItSetsAColour) {
  Themed themed(AppThemeChoice::acoustic);
  const QColor fill(0x2E, 0x7D, 0x32);
  const QColor label(0xFF, 0xEB, 0x3B);
  QPushButton* button = confirm(&themed.host, [fill, label](QPushButton& b) {
    // Starts from the button's own palette and changes two roles, so whatever else it holds stays
    // as it was.
    QPalette palette = b.palette();
    palette.setColor(QPalette::Button, fill);
    palette.setColor(QPalette::ButtonText, label);
    b.setPalette(palette);
  });
  const QImage image = rendered(*button);
  EXPECT_TRUE(near(image.pixelColor(70, 3), fill));
  EXPECT_TRUE(showsColor(image, label));
  // The theme's label colour must be gone altogether; finding the caller's colour alone would not
  // rule out that both were drawn.
  EXPECT_FALSE(showsColor(image, themed.scheme().onPrimary));
}

// Counts the paint events a widget receives.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    // The comparison adds 1 for a paint event and 0 for any other.
    paints += event->type() == QEvent::Paint;
    // Returning true would swallow the event, and the button would never be painted.
    return false;
  }
};

// As a child of the themed widget and as an overlay entry, which reads the
// theme through its scope owner and so gets no palette from it.
TEST_F(ButtonPaint, AThemeChangeRepaintsInTheNewTheme) {
  for (const bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "through a scope owner" : "as a child");
    Themed themed(AppThemeChoice::backstage);
    QWidget overlay;
    overlay.resize(200, 60);
    // The overlay is a window of its own. The host covers y 300 to 360, so at 400 the two do not
    // overlap.
    overlay.move(300, 400);
    // Without a parent the overlay has no scope above it; the owner is its only way to the theme.
    if (owned) setScopeOwner(&overlay, &themed.host);
    QPushButton* button = confirm(owned ? &overlay : &themed.host);
    themed.host.show();
    if (owned) overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button->window()));
    // Lets the first paints finish before the counter is installed, so that those counted later
    // come from the theme change.
    QApplication::processEvents();
    EXPECT_TRUE(near(rendered(*button).pixelColor(70, 3), themed.scheme().primary));

    PaintCounter counter;
    button->installEventFilter(&counter);
    themed.scope->setTheme(buildAppTheme(AppThemeChoice::acoustic));
    // Repaints requested by the theme change are queued and arrive only when events are processed.
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0);
    button->removeEventFilter(&counter);
    EXPECT_TRUE(near(rendered(*button).pixelColor(70, 3), themed.scheme().primary));
    // Guards the check above: if both themes had the same primary colour, a button still in the
    // old theme would pass.
    EXPECT_NE(themed.scheme().primary, buildAppTheme(AppThemeChoice::backstage).scheme.primary);
  }
}

}  // namespace
}  // namespace qv::test
