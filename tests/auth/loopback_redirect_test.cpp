// The one-shot redirect server through awaitLoopbackRedirect: the browser
// is FakeUrlLauncher plus raw sockets on loopback, the limits run on
// FakeTimers.

#include "auth/loopback_redirect.h"

#include "auth/auth_service.h"
#include "auth/sign_in_cancellation.h"
#include "fakes/fake_timers.h"
#include "fakes/fake_url_launcher.h"
#include "raw_browser.h"
#include "support/run_task.h"

#include <gtest/gtest.h>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpSocket>

namespace qv {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakeTimers;
using test::FakeUrlLauncher;
using test::pumpUntil;
using test::RawVisit;
using test::Running;
using test::visit;

// The text is taken by value so that it lives in the coroutine's frame until the task is awaited.
QCoro::Task<QString> readyText(QString text) { co_return text; }

// Supplies a redirect request whose callbacks report back into the fixture: the port the server
// was bound to, how often an address was built, and what the cancellation showed when the redirect
// was judged. The callbacks capture the fixture, and the cancellation is only pointed at, so both
// have to outlive the wait.
class LoopbackRedirectTest : public ::testing::Test {
 protected:
  LoopbackRedirectRequest request(SignInCancellation* cancellation = nullptr) {
    LoopbackRedirectRequest r;
    r.accept = [this](const RedirectParams& params, quint16) {
      // Tests without a cancellation leave both recorded values empty.
      if (cancellation_) {
        phaseAtAccept = cancellation_->phase();
        urlAtAccept = cancellation_->browserUrl();
      }
      // The code only has to be present, while the state has to equal s1 exactly. Both conditions
      // are needed for a redirect to be accepted.
      return params.contains(QStringLiteral("code")) && params.value(QStringLiteral("state")) == u"s1";
    };
    r.buildBrowserUrl = [this](quint16 port) {
      // A count of zero shows that the wait ended before it had a port to offer. The port is kept
      // for the tests to connect to, and each new wait overwrites it.
      ++built;
      this->port = port;
      return readyText(QStringLiteral("https://accounts.example/auth?port=") + QString::number(port));
    };
    r.cancellation = cancellation;
    cancellation_ = cancellation;
    r.launchFailureMessage = QStringLiteral("Could not open the browser");
    r.failureMessage = [](const RedirectParams& params) {
      // The fallback text covers every refusal without an error parameter, so a missing code or a
      // stray request also reads "refused (bad state)".
      return QStringLiteral("refused (") + params.value(QStringLiteral("error"), QStringLiteral("bad state")) + u')';
    };
    return r;
  }
  // The wait, once the browser has been opened at its address.
  std::unique_ptr<Running<LoopbackRedirect>> opened(SignInCancellation* cancellation = nullptr) {
    auto running =
        std::make_unique<Running<LoopbackRedirect>>(awaitLoopbackRedirect(request(cancellation), browser, timers));
    // A wait that ends without opening the browser also stops the pumping, so its failure can be
    // read from the returned object.
    pumpUntil([&] { return !browser.opened.isEmpty() || running->finished(); });
    return running;
  }
  // The outcome's failure text, or "" when it succeeded.
  template <class E>
  static QString failureOf(Running<LoopbackRedirect>& running) {
    // Only an E is turned into text. Another exception type passes through and fails the test, so
    // the type is checked along with the wording.
    try {
      running.value();
    } catch (const E& e) {
      return e.message();
    }
    return {};
  }

  FakeUrlLauncher browser;
  FakeTimers timers;
  int built = 0;
  quint16 port = 0;
  std::optional<SignInPhase> phaseAtAccept;
  std::optional<QString> urlAtAccept;

 private:
  SignInCancellation* cancellation_ = nullptr;
};

TEST_F(LoopbackRedirectTest, TheRedirectGetsTheSuccessPageItsParametersAndPortAndThenThePortIsFree) {
  // Declared before the wait so that it is destroyed after it.
  SignInCancellation cancellation;
  auto running = opened(&cancellation);
  ASSERT_EQ(browser.opened.size(), 1);
  EXPECT_EQ(browser.opened[0].toString(), u"https://accounts.example/auth?port="_s + QString::number(port));
  // While the browser is open the cancellation offers the address, so that it can be shown or
  // opened again.
  EXPECT_EQ(cancellation.phase(), SignInPhase::browserWait);
  EXPECT_EQ(cancellation.browserUrl(), browser.opened[0].toString());

  auto redirect = visit(port, "/?code=c-1&state=s1&scope=email");
  const LoopbackRedirect result = running->value();
  EXPECT_EQ(result.port, port);
  EXPECT_EQ(result.params, (RedirectParams{{u"code"_s, u"c-1"_s}, {u"state"_s, u"s1"_s}, {u"scope"_s, u"email"_s}}));
  // The phase has moved on and the address has been withdrawn before accept is even asked, not
  // only after it has agreed.
  EXPECT_EQ(phaseAtAccept, SignInPhase::exchanging);
  EXPECT_EQ(urlAtAccept, std::nullopt);

  // The result can be there before the browser's side has read the page and seen the close, so the
  // response is looked at only after this.
  pumpUntil([&] { return redirect->closed(); });
  EXPECT_TRUE(redirect->response().startsWith("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(redirect->response().contains("\r\nContent-Type: text/html; charset=utf-8\r\n"));
  EXPECT_EQ(redirect->body(), redirectSuccessPage());
  const QByteArray page = redirect->body();
  for (const char* part :
       {"<!DOCTYPE html>", "<html lang=\"en\">", "<meta charset=\"utf-8\">",
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">",
        "<meta name=\"robots\" content=\"noindex, nofollow\">", "<title>Quorvella - Signed in</title>",
        "<h1>Signed in - you can close this tab and return to Quorvella.</h1>", "<svg"}) {
    EXPECT_TRUE(page.contains(part)) << part;
  }
  // The port can be bound again while the finished wait still exists, so giving it up does not
  // depend on destroying the object.
  EXPECT_TRUE(test::portIsFree(port));
}

TEST_F(LoopbackRedirectTest, TheFirstRequestOfAnyPathCountsAnsweredOnceWithTheFailurePageThenTheServerIsGone) {
  auto running = opened();
  // A request with neither code nor state is judged like any other: it is refused, it ends the
  // wait, and the browser gets the failure page. The server does not wait for a better one.
  auto icon = visit(port, "/favicon.ico");
  EXPECT_EQ(failureOf<BrowserSignInError>(*running), u"refused (bad state)");
  pumpUntil([&] { return icon->closed(); });
  EXPECT_TRUE(icon->body().contains("<title>Quorvella - Sign-in failed</title>"));
  EXPECT_TRUE(icon->body().contains("<h1>Sign-in failed - return to Quorvella and try again.</h1>"));

  // Even a redirect that would have been accepted finds no listener now, so the connection is
  // refused and not a byte comes back.
  RawVisit second(port, "GET /?code=c&state=s1 HTTP/1.1\r\n\r\n");
  pumpUntil([&] { return second.closed(); });
  EXPECT_TRUE(second.refused());
  EXPECT_TRUE(second.response().isEmpty());
}

TEST_F(LoopbackRedirectTest, AnErrorRedirectWithoutACodeNamesTheErrorAndAWrongStateIsRefused) {
  struct Case {
    QByteArray target;
    const char16_t* failure;
  };
  // The first row has the right state but no code, so it is refused and its error parameter gives
  // the text. The other two have a code but a wrong or absent state, and with no error parameter
  // they get the fallback.
  for (const Case& c : {Case{"/?error=access_denied&state=s1", u"refused (access_denied)"},
                        Case{"/?code=c&state=s2", u"refused (bad state)"}, Case{"/?code=c", u"refused (bad state)"}}) {
    auto running = opened();
    auto redirect = visit(port, c.target);
    EXPECT_EQ(failureOf<BrowserSignInError>(*running), QStringView(c.failure)) << c.target.constData();
    pumpUntil([&] { return redirect->closed(); });
    EXPECT_EQ(redirect->body(), redirectFailurePage()) << c.target.constData();
    // opened() returns as soon as this list has an entry, so a leftover one would end the next
    // round's pumping before its server is up, with port still holding the old number.
    browser.opened.clear();
  }
}

TEST_F(LoopbackRedirectTest, QueryValuesArePercentDecodedOnceAndComparedExactly) {
  struct Case {
    QByteArray target;
    bool accepted;
    const char16_t* code;
  };
  // One decoding turns s%31 into s1, and a%2Bb+c%2F into "a+b c/": a bare plus is a space, an
  // encoded one stays a plus. The state must then match to the letter, so a capital S, a trailing
  // NUL and a trailing space are each refused. A fragment after # is not part of the last value.
  for (const Case& c : {
           Case{"/?state=s%31&code=a%2Bb+c%2F", true, u"a+b c/"},
           Case{"/?state=s%2531&code=x", false, u"x"},  // "s%31" after one decoding
           Case{"/?state=S1&code=x", false, u"x"},
           Case{"/?state=s1%00&code=x", false, u"x"},
           Case{"/?state=s1+&code=x", false, u"x"},
           Case{"/?state=s1&state=s2&code=x", true, u"x"},  // the first of a repeated name
           Case{"/?state=s2&state=s1&code=x", false, u"x"},
           Case{"/cb?code=%E2%82%AC&state=s1#ignored", true, u"\u20ac"},
       }) {
    auto running = opened();
    auto redirect = visit(port, c.target);
    try {
      const LoopbackRedirect result = running->value();
      EXPECT_TRUE(c.accepted) << c.target.constData();
      // Reached only when the redirect was accepted, so the code given in a refused row is not
      // compared.
      EXPECT_EQ(result.params.value(QStringLiteral("code")), QStringView(c.code)) << c.target.constData();
    } catch (const BrowserSignInError&) {
      EXPECT_FALSE(c.accepted) << c.target.constData();
    }
    browser.opened.clear();
  }
}

TEST_F(LoopbackRedirectTest, ACancelBeforeTheStartBindsNothingAndOpensNothing) {
  SignInCancellation cancellation;
  cancellation.cancel();
  // Started directly and not through opened(), since no browser is expected to open.
  Running<LoopbackRedirect> running(awaitLoopbackRedirect(request(&cancellation), browser, timers));
  try {
    running.value();
    ADD_FAILURE() << "a cancelled sign-in ran";
  } catch (const SignInCancelledException& e) {
    // The same exception type reports a cancel and an expired limit; this flag is what tells them
    // apart.
    EXPECT_FALSE(e.timedOut());
  }
  EXPECT_EQ(built, 0) << "no server was bound, so no address was built";
  EXPECT_TRUE(browser.opened.isEmpty());
}

TEST_F(LoopbackRedirectTest, ACancelWhileTheBrowserIsOpenEndsTheWaitNotTimedOutAndFreesThePort) {
  SignInCancellation cancellation;
  auto running = opened(&cancellation);
  cancellation.cancel();
  try {
    running->value();
    ADD_FAILURE() << "a cancelled sign-in went on";
  } catch (const SignInCancelledException& e) {
    EXPECT_FALSE(e.timedOut());
  }
  EXPECT_TRUE(test::portIsFree(port));
}

TEST_F(LoopbackRedirectTest, FiveMinutesWithoutARequestTimeOutAndFreeThePort) {
  auto running = opened();
  // The clock is the fake one, so no real time passes. One millisecond short of the limit the wait
  // must still be running, and the next one has to end it, which pins the limit exactly.
  timers.advance(kLoopbackRedirectLimit - 1ms);
  test::drainEvents();
  EXPECT_FALSE(running->finished());
  timers.advance(1ms);
  try {
    running->value();
    ADD_FAILURE() << "the wait did not time out";
  } catch (const SignInCancelledException& e) {
    EXPECT_TRUE(e.timedOut());
  }
  EXPECT_TRUE(test::portIsFree(port));
}

TEST_F(LoopbackRedirectTest, ALauncherThatRefusesOrFailsFailsWithTheLaunchTextAndFreesThePort) {
  // A launcher that says no and one that fails in the platform look the same to the caller: one
  // exception type, one text, and the port given back.
  for (const auto answer : {FakeUrlLauncher::Answer::refuse, FakeUrlLauncher::Answer::failPlatform}) {
    browser.answer = answer;
    auto running = opened();
    EXPECT_EQ(failureOf<BrowserSignInError>(*running), u"Could not open the browser");
    EXPECT_TRUE(test::portIsFree(port));
    browser.opened.clear();
  }
}

TEST_F(LoopbackRedirectTest, AnOverLongOrGarbledHeadIsDroppedUnansweredAndTheServerWaitsOn) {
  auto running = opened();
  // One byte over the limit, no blank line yet.
  const QByteArray line = "GET /?code=c&state=s1 HTTP/1.1\r\n";
  // The 7 is the length of "X-Pad: ". Request line, header name and padding therefore add up to
  // the limit plus 1.
  const QByteArray overLong = line + "X-Pad: " + QByteArray(kRedirectRequestHeadLimit - line.size() - 7 + 1, 'a');
  RawVisit big(port, overLong);
  // This head is complete, with its blank line, but its first line is no HTTP request, so it is
  // dropped for its content and not for its length.
  RawVisit garbled(port, "HELLO\r\n\r\n");
  pumpUntil([&] { return big.closed() && garbled.closed(); });
  EXPECT_TRUE(big.response().isEmpty());
  EXPECT_TRUE(garbled.response().isEmpty());
  // Dropped connections must not use up the one request the wait answers.
  EXPECT_FALSE(running->finished());

  // A head of exactly the limit, blank line included, is read.
  const QByteArray padding(kRedirectRequestHeadLimit - line.size() - 7 - 4, 'b');
  // The padding leaves room for the 7 bytes of the header name and the 4 of the closing line ends,
  // so the whole head comes to the limit itself. The assertion below guards this sum against
  // changes to the request line.
  const QByteArray full = line + "X-Pad: " + padding + "\r\n\r\n";
  ASSERT_EQ(full.size(), kRedirectRequestHeadLimit);
  RawVisit fits(port, full);
  EXPECT_EQ(running->value().params.value(QStringLiteral("code")), u"c");
  pumpUntil([&] { return fits.closed(); });
  EXPECT_EQ(fits.body(), redirectSuccessPage());
}

TEST_F(LoopbackRedirectTest, AConnectionThatIdlesOrDripsPastTenSecondsIsDroppedWhileAnotherIsServed) {
  auto running = opened();
  RawVisit idle(port, {});                                           // a browser's speculative connection
  RawVisit dripping(port, "GET /?code=slow&state=s1 HTTP/1.1\r\n");  // never ends its head
  // Gives the server real time to accept both connections before the fake clock moves. One
  // accepted after the advance would start its limit later and still be open at the check.
  test::pumpFor(50ms);
  // Bytes already received do not extend the limit: the connection that sent a request line is
  // dropped at the same moment as the silent one.
  timers.advance(kRedirectConnectionLimit - 1ms);
  test::drainEvents();
  EXPECT_FALSE(idle.closed());
  EXPECT_FALSE(dripping.closed());
  timers.advance(1ms);
  pumpUntil([&] { return idle.closed() && dripping.closed(); });
  EXPECT_TRUE(dripping.response().isEmpty());
  EXPECT_FALSE(running->finished()) << "a dropped connection completes nothing";

  // The dripping connection carried an acceptable code as well, so the value "fast" shows that the
  // result comes from the complete request.
  auto redirect = visit(port, "/?code=fast&state=s1");
  EXPECT_EQ(running->value().params.value(QStringLiteral("code")), u"fast");
}

TEST_F(LoopbackRedirectTest, ThePortListensOnTheIpv4LoopbackAddressOnly) {
  auto running = opened();
  QList<QHostAddress> others{QHostAddress(QHostAddress::LocalHostIPv6)};
  for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
    // The machine's loopback addresses are left out, because the IPv4 one is where the server is
    // meant to answer.
    if (!address.isLoopback()) others << address;
  }
  for (const QHostAddress& address : others) {
    QTcpSocket socket;
    socket.connectToHost(address, port);
    // The system completes a TCP connection to a listening socket without the server's event loop
    // running, so blocking here would not hide an open port.
    EXPECT_FALSE(socket.waitForConnected(2000)) << address.toString().toStdString();
  }
  // Shows that the server was listening all along; without this the failed connections above would
  // prove nothing.
  auto redirect = visit(port, "/?code=c&state=s1");
  EXPECT_EQ(running->value().port, port);
}

}  // namespace
}  // namespace qv
