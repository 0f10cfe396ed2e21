/*
 * Drives the link dialog in its YouTube, Spotify and shared audio forms, over an editor opened for
 * a new song. Each test opens the dialog as a detached task that leaves its outcome in the
 * fixture, works the field by keys or setText, and reads the labels by object name. Two kinds of
 * time are in play: the preview's delay runs on root.timers, which a test advances by hand, while
 * held lookups and answers of the loopback server take real time and are awaited with pumpUntil.
 */
#include "screens/editor/link_edit_dialog.h"

#include "core/background_task.h"
#include "editor_test_support.h"
#include "fakes/loopback_http_server.h"
#include "support/run_task.h"
#include "ui/qv_dialog.h"

#include <gtest/gtest.h>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace qv {
namespace {

using test::drainEvents;
using test::pumpUntil;
using namespace std::chrono_literals;

// The watch and short addresses carry the same video id, so the short one is what the dialog is
// expected to make of the long one.
const QString kWatch = u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_qs;
const QString kShort = u"https://youtu.be/dQw4w9WgXcQ"_qs;
const QString kTrack = u"https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"_qs;
const QString kOtherTrack = u"https://open.spotify.com/track/7qiZfU4dY1lWllzX7mPBI3"_qs;

class LinkEditDialogTest : public test::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    openEditor();
  }
  // Opens the dialog of `kind` (none: shared audio) over the editor.
  void open(std::optional<LinkPreviewKind> kind, const QString& initial = QString(),
            std::chrono::milliseconds audioLimit = 5s) {
    LinkEditDialogOptions options;
    options.kind = kind;
    // An empty `kind` equals neither value and so falls through to the shared audio title.
    options.title = kind == LinkPreviewKind::spotify   ? u"Spotify link"_qs
                    : kind == LinkPreviewKind::youtube ? u"YouTube link"_qs
                                                       : u"Shared audio"_qs;
    options.initialValue = initial;
    options.spotifyMetadataService = spotify;
    options.youtubeMetadataService = youtube;
    options.timers = &root.timers;
    options.audioCheckLimit = audioLimit;
    // One test may open the dialog several times, so the outcome of the previous round must be
    // cleared before the next starts.
    result.reset();
    closed = false;
    // Detached, because the task ends only when the dialog closes and the test has to work the
    // dialog meanwhile.
    runDetached(editor, u"test"_qs, show(editor, std::move(options), &result, &closed));
    ASSERT_TRUE(dialog());
    drainEvents();
  }
  // The result is written before the flag, so a test that has waited for `closed` can read
  // `result`. Both pointers lead into the fixture, which must outlive the task.
  static QCoro::Task<> show(QWidget* context, LinkEditDialogOptions options, std::optional<QString>* result,
                            bool* closed) {
    *result = co_await showLinkEditDialog(context, std::move(options));
    *closed = true;
  }
  // Looks the field up anew on each call, as a reopened dialog has a new one. Once no dialog is
  // left, this waits out the limit of dialog() and returns null.
  QLineEdit* field() { return dialog() ? dialog()->findChild<QLineEdit*>(u"link-edit-field"_qs) : nullptr; }
  bool shows(const QString& name) {
    auto* label = dialog() ? dialog()->findChild<QLabel*>(name) : nullptr;
    return label && label->isVisible();
  }
  // A hidden label reads as empty text, just like a missing one, so a stale text that is no longer
  // shown can't satisfy a test.
  QString labelText(const QString& name) {
    auto* label = dialog() ? dialog()->findChild<QLabel*>(name) : nullptr;
    return label && label->isVisible() ? label->text() : QString();
  }
  QString previewTitle() {
    auto* row = dialog() ? dialog()->findChild<LinkPreviewRow*>() : nullptr;
    return row && row->isVisible() ? row->titleText() : QString();
  }
  void save() {
    QTest::keyClick(field(), Qt::Key_Return);
    drainEvents();
  }
  // Sends real key presses that add to the text at the cursor, where setText replaces the whole of
  // it.
  void typeInto(const QString& text) {
    QTest::keyClicks(field(), text);
    drainEvents();
  }

  // Plays leaving the program and coming back by sending the signals directly; no window really
  // loses its focus.
  void resume() {
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    drainEvents();
  }

  std::optional<QString> result;
  bool closed = false;
};

TEST_F(LinkEditDialogTest, Youtube_TakesAWatchLinkFromTheClipboardWithItsPreviewUntilTyping) {
  // The answer is stored under the short address though the clipboard holds the long one, so the
  // title appears only if the lookup uses the canonical form. Of "Artist - Tune" the preview shows
  // just "Tune".
  youtube->known[kShort] = YoutubeOEmbedMetadata{.title = u"Artist - Tune"_qs, .authorName = u"Chan"_qs};
  // Held before the dialog opens; otherwise the answer could arrive before the looking-up text is
  // checked.
  youtube->hold = true;
  givenClipboard(kWatch);
  open(LinkPreviewKind::youtube);
  pumpUntil([&] { return field()->text() == kWatch; }, 5s);
  EXPECT_EQ(labelText(u"link-edit-clipboard-mark"_qs), u"Pasted from clipboard"_qs);
  EXPECT_EQ(previewTitle(), u"Looking up title..."_qs);
  snapshot(u"link_dialog_youtube_looking_up"_qs);
  youtube->release();
  pumpUntil([&] { return previewTitle() == u"Tune"_qs; }, 5s);
  EXPECT_EQ(previewTitle(), u"Tune"_qs);
  snapshot(u"link_dialog_youtube_preview"_qs);
  typeInto(u"x"_qs);
  EXPECT_FALSE(shows(u"link-edit-clipboard-mark"_qs));
}

TEST_F(LinkEditDialogTest, Youtube_ASpotifyLinkOnTheClipboardFillsNothing) {
  givenClipboard(kTrack);
  open(LinkPreviewKind::youtube);
  drainEvents();
  EXPECT_EQ(field()->text(), QString());
  snapshot(u"link_dialog_youtube_empty"_qs);
}

TEST_F(LinkEditDialogTest, Spotify_AnExistingLinkReadsNoClipboardAtOpen_AResumeReplacesOnlyTheUntouchedField) {
  givenClipboard(kOtherTrack);
  open(LinkPreviewKind::spotify, kTrack);
  EXPECT_EQ(field()->text(), kTrack);
  resume();
  EXPECT_EQ(field()->text(), kOtherTrack);
  typeInto(u"z"_qs);
  // The clipboard gets a new text, so it is the typed "z" that keeps the field as it is, not a
  // clipboard without news.
  givenClipboard(kTrack + u"?si=1"_qs);
  resume();
  EXPECT_EQ(field()->text(), kOtherTrack + u"z"_qs);
}

TEST_F(LinkEditDialogTest, Save_CanonicalFormAPlainWordAfterTheWarningAndEmpty) {
  struct Case {
    QString typed;
    QString stored;
    bool warned;
  } cases[] = {{kWatch, kShort, false}, {u"hello"_qs, u"hello"_qs, true}, {QString(), QString(), false}};
  // The watch link comes back in its short form without a warning, "hello" comes back as typed
  // after one, and an empty field saves an empty text, which differs from a result without a
  // value.
  for (const Case& c : cases) {
    open(LinkPreviewKind::youtube);
    typeInto(c.typed);
    EXPECT_EQ(shows(u"link-edit-warning"_qs), c.warned) << c.typed.toStdString();
    if (c.warned) {
      EXPECT_EQ(labelText(u"link-edit-warning"_qs), u"Doesn't look like a YouTube link, but you can save it anyway"_qs);
      snapshot(u"link_dialog_youtube_warning"_qs);
    }
    save();
    pumpUntil([&] { return closed; }, 5s);
    EXPECT_EQ(result, c.stored);
  }
}

TEST_F(LinkEditDialogTest, Spotify_ThePreviewFollows500msAfterTheLastKeyAndAnOlderLookupNeverReplacesIt) {
  spotify->known[kTrack] = SpotifyOEmbedMetadata{.url = kTrack, .title = u"First"_qs};
  spotify->known[kOtherTrack] = SpotifyOEmbedMetadata{.url = kOtherTrack, .title = u"Second"_qs};
  open(LinkPreviewKind::spotify);
  spotify->hold = true;
  field()->setText(kTrack);
  // At 499 ms no lookup may have started; the one further millisecond completes the 500 and starts
  // exactly one.
  root.timers.advance(499ms);
  drainEvents();
  EXPECT_EQ(spotify->lookups, 0);
  root.timers.advance(1ms);
  drainEvents();
  EXPECT_EQ(spotify->lookups, 1);
  // The first lookup is still held when the second address is typed; the
  // second's answer stands even after the first ends.
  field()->setText(kOtherTrack);
  root.timers.advance(500ms);
  drainEvents();
  EXPECT_EQ(spotify->lookups, 2);
  // Frees both lookups together, so the older answer arrives while the newer address is in the
  // field.
  spotify->release();
  pumpUntil([&] { return previewTitle() == u"Second"_qs; }, 5s);
  // Gives a late first answer the chance to land before the title is checked again.
  drainEvents();
  EXPECT_EQ(previewTitle(), u"Second"_qs);
  snapshot(u"link_dialog_spotify_preview"_qs);
}

class SharedAudioDialogTest : public LinkEditDialogTest {
 protected:
  // Lives until the fixture is destroyed, which is after TearDown has deleted the editor.
  test::LoopbackHttpServer server;
};

TEST_F(SharedAudioDialogTest, ADropboxPasteBecomesDirect_FirstSaveChecksSecondCloses) {
  open(std::nullopt);
  // Set only after opening, so the text can come from the paste alone. The paste turns dl=0 into
  // raw=1 and keeps the rlkey part.
  givenClipboard(u"https://www.dropbox.com/scl/fi/x/a.mp3?rlkey=k&dl=0"_qs);
  QTest::keyClick(field(), Qt::Key_V, Qt::ControlModifier);
  drainEvents();
  EXPECT_EQ(field()->text(), u"https://www.dropbox.com/scl/fi/x/a.mp3?rlkey=k&raw=1"_qs);
  // The check of a link far away is not waited for here: the status line
  // shows at once and the dialog stays open.
  field()->setText(server.url(u"/a.mp3"_qs));
  // This address never gets its answer, so the check is still running when the second save closes
  // the dialog.
  server.route(u"/a.mp3"_qs, test::LoopbackHttpServer::stalling());
  save();
  EXPECT_FALSE(closed);
  EXPECT_EQ(labelText(u"link-edit-check-status"_qs), u"Checking link… You can save now."_qs);
  snapshot(u"link_dialog_audio_checking"_qs);
  save();
  pumpUntil([&] { return closed; }, 5s);
  EXPECT_EQ(result, server.url(u"/a.mp3"_qs));
}

TEST_F(SharedAudioDialogTest, TheCheckResultsShowTheirMessages_AnEditResetsTheCheck) {
  server.route(u"/audio"_qs, test::LoopbackHttpServer::answering(206, QByteArray(512, 'x'), "audio/mpeg"));
  server.route(u"/page"_qs, test::LoopbackHttpServer::answering(200, "<html></html>", "text/html"));
  server.route(u"/gone"_qs, test::LoopbackHttpServer::answering(404, "", "audio/mpeg"));
  server.route(u"/stall"_qs, test::LoopbackHttpServer::stalling());
  for (const char* path : {"/audio", "/page", "/gone", "/stall"}) {
    const QString address = server.url(QString::fromLatin1(path));
    // The short limit lets the stalled address end as unavailable after 300 ms instead of the
    // usual five seconds.
    open(std::nullopt, QString(), 300ms);
    field()->setText(address);
    save();
    pumpUntil([&] { return labelText(u"link-edit-check-status"_qs) != u"Checking link… You can save now."_qs; }, 5s);
    // "/gone" is unavailable although it names an audio type: the 404 counts for more than the
    // content type.
    const std::optional<SharedAudioLinkStatus> expected = QByteArray(path) == "/audio" ? SharedAudioLinkStatus::audio
                                                          : QByteArray(path) == "/page"
                                                              ? SharedAudioLinkStatus::webPage
                                                              : SharedAudioLinkStatus::unavailable;
    // Where a status has no message, the empty text on the right demands that the label is hidden.
    EXPECT_EQ(labelText(u"link-edit-check-status"_qs), sharedAudioStatusMessage(expected, address).value_or(QString()))
        << path;
    if (QByteArray(path) == "/page") snapshot(u"link_dialog_audio_web_page"_qs);
    typeInto(u"x"_qs);
    EXPECT_FALSE(shows(u"link-edit-check-status"_qs));
    QTest::keyClick(field(), Qt::Key_Escape);
    pumpUntil([&] { return closed; }, 5s);
  }
  ASSERT_FALSE(server.requests().isEmpty());
  // The first request is the one for "/audio". The range includes both ends, so 0-511 asks for 512
  // bytes, the length of the body served there.
  EXPECT_EQ(server.requests().front().headers.value("range"), QByteArray("bytes=0-511"));
}

// The first address's answer comes while the second is checked: it is
// for text no longer in the field and shows nothing; the status waits for
// the second's own answer.
TEST_F(SharedAudioDialogTest, AResultForEditedTextShowsNothing) {
  // The first answer is due after 100 ms and the second after 600 ms, so the outdated one arrives
  // well before the valid one. One is audio and the other a web page, which makes a mix-up visible
  // in the message.
  test::LoopbackHttpServer::Route audio = test::LoopbackHttpServer::answering(206, QByteArray(512, 'x'), "audio/mpeg");
  audio.delay = 100ms;
  test::LoopbackHttpServer::Route page = test::LoopbackHttpServer::answering(200, "<html></html>", "text/html");
  page.delay = 600ms;
  server.route(u"/first"_qs, audio);
  server.route(u"/second"_qs, page);
  open(std::nullopt);
  field()->setText(server.url(u"/first"_qs));
  save();
  field()->setText(server.url(u"/second"_qs));
  save();
  EXPECT_EQ(labelText(u"link-edit-check-status"_qs), u"Checking link… You can save now."_qs);
  pumpUntil([&] { return labelText(u"link-edit-check-status"_qs) != u"Checking link… You can save now."_qs; }, 5s);
  // Shows that the first check really went out, without which the test would prove nothing.
  EXPECT_EQ(server.requestCount(u"/first"_qs), 1);
  EXPECT_EQ(labelText(u"link-edit-check-status"_qs),
            sharedAudioStatusMessage(SharedAudioLinkStatus::webPage, server.url(u"/second"_qs)).value_or(QString()));
}

TEST_F(SharedAudioDialogTest, AYoutubeLinkIsRefused) {
  open(std::nullopt);
  field()->setText(kWatch);
  save();
  // Unlike a link under check, a refused one keeps the dialog open with an error.
  EXPECT_FALSE(closed);
  EXPECT_EQ(labelText(u"link-edit-error"_qs),
            u"That is a YouTube link. Add it with the YouTube button - this field plays an audio file, and a YouTube "
            u"link is not one."_qs);
  snapshot(u"link_dialog_audio_refused"_qs);
}

TEST_F(LinkEditDialogTest, TheEditorsYoutubePillOpensTheDialogAndStoresItsLink) {
  runDetached(editor, u"test"_qs, editor->editYoutubeLink());
  ASSERT_TRUE(dialog());
  // SetUp emptied the clipboard, so the field starts empty and holds only the typed link.
  typeInto(kWatch);
  save();
  // The editor takes the link over only after the dialog has ended, so wait for the editor's value
  // and not for the dialog.
  pumpUntil([&] { return editor->youtubeUrl().has_value(); }, 5s);
  EXPECT_EQ(editor->youtubeUrl(), kShort);
}

}  // namespace
}  // namespace qv
