// The browser and Flash player controls for real: Qt WebEngine and Ruffle under Xvfb, against the
// fixture content site on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/qt/browser/browser_view.h"
#include "platform/qt/player/flash_player_view.h"
#include "platform/qt/player/player_failure.h"
#include "platform/qt/player/player_origin.h"
#include "platform/qt/player/player_page.h"
#include "platform/qt/player/player_stage.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/web/web_view_drawing.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"
#include "tests/support/web_test_main.h"

namespace qm::qt {
namespace {

using test::FixtureServer;

// The content site every test shares (the web environment is made once per process); tests write
// the files they need into its root.
FixtureServer* contentSite = nullptr;

// Web pages take their time on a busy machine: twenty seconds unless a test says otherwise.
template <class Predicate>
bool waitFor(Predicate done, int timeoutMs = 20000) {
    return test::waitUntil(done, timeoutMs);
}

bool logged(const FixtureServer& server, const std::string& path) {
    for (const auto& p : server.requestedPaths())
        if (p == path) return true;
    return false;
}

std::string loggedLineFor(const FixtureServer& server, const std::string& path) {
    for (const auto& line : server.logLines())
        if (line.find("\"path\": \"" + path + "\"") != std::string::npos) return line;
    return {};
}

QString siteAddress(const std::string& path) { return QString::fromStdString(contentSite->baseUrl() + path); }

// Shows the browser at the main window's browser size and loads the address; false when the load
// did not finish in time.
bool showAndLoad(BrowserView& browser, const QString& address) {
    browser.resize(620, 384);
    browser.show();
    bool finished = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { finished = true; });
    browser.setAddress(address);
    return waitFor([&] { return finished; });
}

void writeFile(const std::filesystem::path& path, const QByteArray& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// --- SWF files built for the tests --------------------------------------------------------------

void appendU16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

void appendTag(QByteArray& out, int code, const QByteArray& body) {
    if (body.size() < 63) {
        appendU16(out, (code << 6) | int(body.size()));
    } else {
        appendU16(out, (code << 6) | 0x3f);
        appendU16(out, int(body.size() & 0xffff));
        appendU16(out, int(body.size() >> 16));
    }
    out += body;
}

// How getURL sends the movie's variables: not at all, or as a form posted to the address.
enum class UrlMethod : char { None = 0, Post = 2 };

// ActionScript 1: getURL(url, target) for each pair, as push url, push target, GetURL2. A target
// "_levelN" loads the movie at url into level N (loadMovieNum).
QByteArray getUrlActions(const QList<QPair<QByteArray, QByteArray>>& requests, UrlMethod method = UrlMethod::None) {
    QByteArray actions;
    for (const auto& [url, target] : requests) {
        QByteArray push;
        for (const QByteArray& text : {url, target}) {
            push += char(0);  // a string
            push += text;
            push += char(0);
        }
        actions += char(0x96);
        appendU16(actions, int(push.size()));
        actions += push;
        actions += char(0x9a);
        appendU16(actions, 1);
        actions += char(method);  // flags: the method, a window (not a movie level) as the target
    }
    actions += char(0);  // ActionEnd
    return actions;
}

// A movie of 200 x 100 px at 24 fps and frameCount frames: the background colour, then tags (which
// hold the frames' ShowFrame tags).
QByteArray swfFile(QRgb background, int frameCount, const QByteArray& tags) {
    QByteArray body;
    // RECT 0..4000 x 0..2000 twips with 13-bit fields: 5 + 4 * 13 = 57 bits in 8 bytes.
    const int bits = 13;
    const int values[4] = {0, 4000, 0, 2000};
    quint64 rect = quint64(bits) << 59;
    int shift = 59;
    for (int value : values) {
        shift -= bits;
        rect |= quint64(value) << shift;
    }
    for (int i = 7; i >= 0; --i) body.append(char((rect >> (i * 8)) & 0xff));
    appendU16(body, 24 << 8);  // frame rate 24.0 in 8.8 fixed point
    appendU16(body, frameCount);
    const char rgb[3] = {char(qRed(background)), char(qGreen(background)), char(qBlue(background))};
    appendTag(body, 9, QByteArray(rgb, 3));
    body += tags;
    appendTag(body, 0, {});
    QByteArray swf = "FWS";
    swf.append(char(10));
    const quint32 length = quint32(8 + body.size());
    for (int i = 0; i < 4; ++i) swf.append(char((length >> (8 * i)) & 0xff));
    return swf + body;
}

// The background colour, then one frame for each entry of frameActions, which runs those actions
// (none for an empty entry). Ruffle loops a movie of several frames for ever, so their actions run
// again and again.
QByteArray swfMovieOfFrames(QRgb background, const QList<QByteArray>& frameActions) {
    QByteArray tags;
    for (const QByteArray& actions : frameActions) {
        if (!actions.isEmpty()) appendTag(tags, 12, actions);
        appendTag(tags, 1, {});
    }
    return swfFile(background, int(frameActions.size()), tags);
}

// silentFrames frames without a sound, then a frame that starts a tone looping for ever: half a
// second of a 459 Hz square wave, 16-bit mono at 11 kHz, uncompressed.
QByteArray toneMovie(QRgb background, int silentFrames) {
    QByteArray sound;
    appendU16(sound, 1);  // the sound's id
    sound += char(0x36);  // uncompressed little-endian, 11 kHz, 16 bit, mono
    const int samples = 11025 / 2;
    for (int i = 0; i < 4; ++i) sound += char((samples >> (8 * i)) & 0xff);
    for (int i = 0; i < samples; ++i) appendU16(sound, (i / 12) % 2 ? 0x2000 : 0xe000);
    QByteArray start;
    appendU16(start, 1);
    start += char(0x14);  // no second instance while one plays; a loop count follows
    appendU16(start, 0xffff);

    QByteArray tags;
    appendTag(tags, 14, sound);  // DefineSound
    for (int frame = 0; frame < silentFrames; ++frame) appendTag(tags, 1, {});
    appendTag(tags, 15, start);  // StartSound
    appendTag(tags, 1, {});
    return swfFile(background, silentFrames + 1, tags);
}

// `frames` frames that each run the same actions; with one frame and no actions it is the 29-byte
// minimal movie.
QByteArray swfMovie(QRgb background, const QByteArray& actions = {}, int frames = 1) {
    return swfMovieOfFrames(background, QList<QByteArray>(frames, actions));
}

// Whether the widget shows the colour inside area: in its middle and one pixel in from two corners.
bool showsColourAt(QWidget& widget, const QRect& area, QRgb colour) {
    const QImage image = widget.grab().toImage();
    if (image.isNull()) return false;
    for (const QPoint& point : {area.center(), area.topLeft() + QPoint(1, 1), area.bottomRight() - QPoint(1, 1)}) {
        const QRgb seen = image.pixel(point);
        if (qAbs(qRed(seen) - qRed(colour)) > 3 || qAbs(qGreen(seen) - qGreen(colour)) > 3 ||
            qAbs(qBlue(seen) - qBlue(colour)) > 3)
            return false;
    }
    return true;
}

// Whether the whole widget shows the colour, but for a few pixels at its edges.
bool showsColour(QWidget& widget, QRgb colour) { return showsColourAt(widget, widget.rect().adjusted(3, 3, -3, -3), colour); }

// --- Browser ------------------------------------------------------------------------------------

TEST(WebViews, CreateNoWebViewBeforeTheFirstAddressOrMovie) {
    BrowserView browser;
    FlashPlayerView player{FlashOptions{}};
    browser.resize(300, 200);
    player.resize(300, 200);
    browser.show();
    player.show();
    player.setMovie({});  // no movie: nothing to play, nothing to create
    QCoreApplication::processEvents();
    EXPECT_EQ(browser.findChild<QWebEngineView*>(), nullptr);
    EXPECT_EQ(player.findChild<QWebEngineView*>(), nullptr);
    EXPECT_EQ(browser.address(), QString());
    EXPECT_EQ(player.movie(), QString());
}

TEST(BrowserView, LoadsAPageOfTheSiteAndReportsItsAddress) {
    BrowserView browser;
    browser.resize(620, 384);
    browser.show();
    bool finished = false, ok = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool result) {
        finished = true;
        ok = result;
    });
    const QString address = siteAddress("/pages/first.htm");
    browser.setAddress(address);
    EXPECT_EQ(browser.address(), address) << "the written address reads back at once";
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(ok);
    EXPECT_TRUE(logged(*contentSite, "/pages/first.htm"));
    EXPECT_EQ(browser.address(), address);
}

TEST(BrowserView, AddressFollowsLinksInsideThePage) {
    BrowserView browser;
    ASSERT_TRUE(showAndLoad(browser, siteAddress("/pages/with-link.htm")));

    // The made-up pages of the fixture site link to /linked.htm.
    browser.findChild<QWebEngineView*>()->page()->runJavaScript("document.getElementById('link').click()");
    const QString linked = siteAddress("/linked.htm");
    EXPECT_TRUE(waitFor([&] { return browser.address() == linked; })) << browser.address().toStdString();
    EXPECT_TRUE(logged(*contentSite, "/linked.htm"));
}

TEST(BrowserView, AddressIsTheBrowsersOwnFormNotTheWrittenText) {
    // The site's root written without its slash reads back with it: the panels' playing test
    // compares the browser's report, byte for byte.
    BrowserView browser;
    ASSERT_TRUE(showAndLoad(browser, QString::fromStdString(contentSite->baseUrl())));
    EXPECT_EQ(browser.address(), siteAddress("/"));
}

#if defined(__linux__) && defined(__GLIBC__)
// Whether the test run was started with allocator settings of its own (then they stand).
const bool startedWithOwnTunables = !qEnvironmentVariableIsEmpty("GLIBC_TUNABLES");

// The live descendants of this process, from the parent field of /proc/<pid>/stat.
std::vector<int> descendants() {
    std::vector<int> found;
    std::set<int> parents{int(getpid())};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            const std::string stat = test::readWholeFile(entry.path() / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            int parent = 0;
            fields >> state >> parent;
            if (parents.count(parent) && parents.insert(std::stoi(name)).second) {
                found.push_back(std::stoi(name));
                grew = true;
            }
        }
    }
    return found;
}

TEST(WebEnvironment, OnlyTheEnginesHelperProcessesStartWithTheFixedMallocThresholds) {
    if (startedWithOwnTunables) GTEST_SKIP() << "GLIBC_TUNABLES was set for this run: the user's own settings stand";
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("GLIBC_TUNABLES")) << "programs started from here do not inherit it";
    BrowserView browser;
    ASSERT_TRUE(showAndLoad(browser, siteAddress("/pages/tunables.htm")));

    int helpers = 0;
    for (const int pid : descendants()) {
        const std::string command = test::readWholeFile("/proc/" + std::to_string(pid) + "/cmdline");
        if (command.find("--type=") == std::string::npos) continue;  // not one of the engine's helpers
        ++helpers;
        // glibc's loader ends the first setting in place where it reads a ':', so the process's
        // start environment shows a NUL there; the rest of the value still follows it.
        std::string environment = test::readWholeFile("/proc/" + std::to_string(pid) + "/environ");
        const std::string first = "GLIBC_TUNABLES=glibc.malloc.trim_threshold=1048576";
        const auto at = environment.find(first);
        ASSERT_NE(at, std::string::npos) << "helper " << pid << ": " << command.substr(0, command.find('\0'));
        if (environment[at + first.size()] == '\0') environment[at + first.size()] = ':';
        const std::string rest = std::string(":glibc.malloc.mmap_threshold=1048576") + '\0';
        EXPECT_EQ(environment.substr(at + first.size(), rest.size()), rest) << "helper " << pid;
    }
    EXPECT_GE(helpers, 2) << "the zygote and the renderer of the page at least";
}
#endif

// --- Flash player -------------------------------------------------------------------------------

// A player shown on its own, at a size (its stage then lies inside it), with its movie's start and
// failure noted.
struct ShownPlayer {
    explicit ShownPlayer(QSize size, const FlashOptions& options = {}) : player(options) {
        player.resize(size);
        player.show();
        QObject::connect(&player, &FlashPlayerView::movieStarted, [this] { started = true; });
        QObject::connect(&player, &FlashPlayerView::movieFailed, [this] { failed = true; });
    }
    // Writes movie and waits for it to start; false when it did not within a minute.
    bool play(const QString& movie) {
        started = false;
        player.setMovie(movie);
        return waitFor([this] { return started; }, 60000);
    }
    PlayerStage* stage() { return player.findChild<PlayerStage*>(); }
    QWebEngineView* view() {
        PlayerStage* s = stage();
        return s ? s->view() : nullptr;
    }

    FlashPlayerView player;
    bool started = false, failed = false;
};

// A value read from a page in view, evaluated in the page's own world; empty when it gives no
// answer.
QString pageValue(QWebEngineView* view, const QString& script) {
    const auto answer = std::make_shared<QString>();
    const auto answered = std::make_shared<bool>(false);
    view->page()->runJavaScript(script, [answer, answered](const QVariant& value) {
        *answer = value.toString();
        *answered = true;
    });
    waitFor([&] { return *answered; }, 5000);
    return *answer;
}

// A value of player's own page (the document of its frame on the stage), given as a function of
// that document (null when the frame has none).
QString playerPageValue(PlayerStage* stage, const FlashPlayerView& player, const QString& ofDocument) {
    return pageValue(stage->view(), QStringLiteral("(%1)((function (f) { return f && f.contentDocument; })(%2))")
                                        .arg(ofDocument, stage->frameElement(&player)));
}

TEST(FlashPlayerView, PlaysALocalMovieAndShowsItsBackground) {
    const auto dir = test::makeScratchDir("web-swf");
    const QRgb colour = qRgb(0x12, 0xa4, 0x56);
    const QByteArray swf = swfMovie(colour);
    ASSERT_EQ(swf.size(), 29);
    writeFile(dir / "top.swf", swf);

    ShownPlayer shown(QSize(200, 100));
    const QString path = QString::fromStdString((dir / "top.swf").string());
    ASSERT_TRUE(shown.play(path)) << "Ruffle did not start the movie";
    EXPECT_EQ(shown.player.movie(), path);
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }, 20000));

    // Writing another movie plays it in place of the first.
    const QRgb second = qRgb(0xc8, 0x30, 0x20);
    writeFile(dir / "top1.swf", swfMovie(second));
    ASSERT_TRUE(shown.play(QString::fromStdString((dir / "top1.swf").string())));
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, second); }, 20000));

    // No movie: the player empties.
    shown.player.setMovie({});
    EXPECT_EQ(shown.player.movie(), QString());
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, qRgb(255, 255, 255)); }, 20000));
}

TEST(FlashPlayerView, PlaysAMovieOfTheSiteWhoseRequestsReachOnlyTheSite) {
    FixtureServer elsewhere(test::makeScratchDir("web-elsewhere"));
    const QRgb colour = qRgb(0x30, 0x40, 0xd0);
    const QList<QPair<QByteArray, QByteArray>> requests = {
        {"loaded-relative.swf", "_level1"},  // relative to the movie
        {QByteArray::fromStdString(contentSite->baseUrl() + "/flash/loaded-absolute.swf"), "_level2"},
        {QByteArray::fromStdString(elsewhere.baseUrl() + "/stolen.swf"), "_level3"},  // another origin
        {"/flash/loaded-root.swf", "_level4"},  // from the root of the site it was made for
    };
    writeFile(contentSite->root() / "flash" / "music.swf", swfMovie(colour, getUrlActions(requests)));
    for (const char* name : {"loaded-relative.swf", "loaded-absolute.swf", "loaded-root.swf"})
        writeFile(contentSite->root() / "flash" / name, swfMovie(colour));

    // A cookie the browser holds for the site goes along with the movie's requests.
    BrowserView browser;
    bool cookieSet = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { cookieSet = true; });
    browser.setAddress(siteAddress("/__cookie/set?movie=1"));
    ASSERT_TRUE(waitFor([&] { return cookieSet; }));

    FlashOptions options;
    options.scale = "NoScale";
    ShownPlayer shown(QSize(608, 368), options);
    ASSERT_TRUE(shown.play(siteAddress("/flash/music.swf")));
    EXPECT_TRUE(logged(*contentSite, "/flash/music.swf"));
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }, 20000));

    EXPECT_TRUE(waitFor([&] {
        return logged(*contentSite, "/flash/loaded-relative.swf") && logged(*contentSite, "/flash/loaded-absolute.swf") &&
               logged(*contentSite, "/flash/loaded-root.swf");
    }));
    EXPECT_NE(loggedLineFor(*contentSite, "/flash/loaded-absolute.swf").find("movie=1"), std::string::npos);
    // Give a request to the other origin every chance to arrive.
    waitFor([] { return false; }, 1500);
    EXPECT_TRUE(elsewhere.requestedPaths().empty());
}

// Stands in for the system web browser.
class SystemBrowser : public QObject {
    Q_OBJECT
public:
    SystemBrowser() {
        for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~SystemBrowser() override {
        for (const char* scheme : {"http", "https", "file"}) QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

// A click of button at a point of view's page (its middle unless given), as the user's hand would
// make it.
void clickOn(QWebEngineView* view, Qt::MouseButton button = Qt::LeftButton, QPointF at = {-1, -1}) {
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    const QPointF point = at.x() < 0 ? QPointF(input->width() / 2.0, input->height() / 2.0) : at;
    const QPointF global = input->mapToGlobal(point);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, global, button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(input, &event);
    }
    // Ruffle's own menu opens on the page's contextmenu event, which follows the press.
    QCoreApplication::processEvents();
}

TEST(FlashPlayerView, OpensAMoviesLinkInTheSystemBrowserOnlyForAClick) {
    SystemBrowser systemBrowser;
    // A banner that asks for a new window on every frame, 24 times a second, for ever.
    const QRgb colour = qRgb(0x60, 0x10, 0x90);
    writeFile(contentSite->root() / "flash" / "banner.swf", swfMovie(colour, getUrlActions({{"news.htm", "_blank"}}), 2));
    ShownPlayer shown(QSize(200, 100));
    ASSERT_TRUE(shown.play(siteAddress("/flash/banner.swf")));
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }));

    waitFor([] { return false; }, 2000);
    EXPECT_TRUE(systemBrowser.opened.isEmpty()) << "without a click: " << systemBrowser.opened.join(' ').toStdString();

    // A click lets the movie open one window; the link relative to the movie leads to the site.
    ASSERT_NE(shown.view(), nullptr);
    clickOn(shown.view());
    EXPECT_TRUE(waitFor([&] { return !systemBrowser.opened.isEmpty(); }, 5000));
    waitFor([] { return false; }, 2000);  // the movie goes on asking
    EXPECT_EQ(systemBrowser.opened, QStringList{siteAddress("/flash/news.htm")});

    // The next click opens the next window, a second after the first at the earliest.
    clickOn(shown.view());
    EXPECT_TRUE(waitFor([&] { return systemBrowser.opened.size() == 2; }, 5000));
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(systemBrowser.opened.size(), 2);
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); })) << "the player stays on its movie";
}

// The names of this process's threads (the engine's browser side runs in it).
QStringList threadNames() {
    QStringList names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        names.append(QString::fromStdString(test::readWholeFile(task.path() / "comm")).trimmed());
    return names;
}

// A movie plays without the engine polling game controllers, which it would do for as long as the
// page lives once the player had asked for them.
TEST(FlashPlayerView, APlayingMovieStartsNoGameControllerPolling) {
    const QRgb colour = qRgb(0x20, 0x80, 0x80);
    writeFile(contentSite->root() / "flash" / "still.swf", swfMovie(colour, {}, 2));
    ShownPlayer shown(QSize(200, 100));
    ASSERT_TRUE(shown.play(siteAddress("/flash/still.swf")));
    ASSERT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }));
    // The player asks on every frame it plays: a few seconds of frames, then the threads.
    waitFor([] { return false; }, 3000);
    EXPECT_FALSE(threadNames().join(',').contains(QStringLiteral("Gamepad"), Qt::CaseInsensitive))
        << threadNames().join(',').toStdString();
}

// --- Several players in one widget: one stage page --------------------------------------------

// Two banner players in a strip at the places the main window gives them, without menus; `started`
// counts the movies that have started.
struct BannerStrip {
    BannerStrip() {
        strip.resize(780, 80);
        FlashOptions bannerOptions;
        bannerOptions.menu = false;
        wide = new FlashPlayerView(bannerOptions, &strip);
        small = new FlashPlayerView(bannerOptions, &strip);
        wide->setGeometry(145, 11, 500, 64);
        small->setGeometry(653, 11, 120, 64);
        strip.show();
        for (FlashPlayerView* player : {wide, small})
            QObject::connect(player, &FlashPlayerView::movieStarted, [this] { ++started; });
    }
    QWidget strip;
    FlashPlayerView* wide = nullptr;
    FlashPlayerView* small = nullptr;
    int started = 0;
};

// Two banners in one strip, as the main window lays them out: one web view plays both, each movie
// in its place and the space between them in the window's colour; a click on one lets only that
// one open a window; a hidden player's place shows nothing.
TEST(PlayerStage, PlaysThePlayersOfOneWidgetOnOnePageEachInItsPlaceAndOnlyAClickedOneOpensAWindow) {
    SystemBrowser systemBrowser;
    const QRgb wideColour = qRgb(0xd0, 0x40, 0x30), smallColour = qRgb(0x30, 0x50, 0xd0);
    writeFile(contentSite->root() / "flash" / "wide.swf", swfMovie(wideColour, getUrlActions({{"wide.htm", "_blank"}}), 2));
    writeFile(contentSite->root() / "flash" / "small.swf", swfMovie(smallColour, getUrlActions({{"small.htm", "_blank"}}), 2));
    BannerStrip banners;
    QWidget& strip = banners.strip;
    FlashPlayerView* wide = banners.wide;
    FlashPlayerView* small = banners.small;
    const int& started = banners.started;
    wide->setMovie(siteAddress("/flash/wide.swf"));
    small->setMovie(siteAddress("/flash/small.swf"));
    ASSERT_TRUE(waitFor([&] { return started == 2; }, 60000));

    EXPECT_EQ(strip.findChildren<QWebEngineView*>().size(), 1) << "one page for both players";
    auto* stage = strip.findChild<PlayerStage*>();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->geometry(), QRect(145, 11, 628, 64)) << "the stage covers the players' places";
    EXPECT_TRUE(waitFor([&] {
        return showsColourAt(strip, wide->geometry(), wideColour) && showsColourAt(strip, small->geometry(), smallColour);
    }));
    const QRgb window = strip.palette().color(QPalette::Window).rgb();
    EXPECT_TRUE(showsColourAt(strip, QRect(646, 12, 6, 62), window)) << "the space between them in the window's colour";

    // Both movies ask for a window on every frame; only the one clicked gets one.
    waitFor([] { return false; }, 1500);
    EXPECT_TRUE(systemBrowser.opened.isEmpty());
    clickOn(stage->view(), Qt::LeftButton, QPointF(653 - 145 + 60, 32));
    EXPECT_TRUE(waitFor([&] { return !systemBrowser.opened.isEmpty(); }, 5000));
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(systemBrowser.opened, QStringList{siteAddress("/flash/small.htm")});

    // No menu on a banner, and the page sees no right click.
    clickOn(stage->view(), Qt::RightButton, QPointF(250, 32));
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // A hidden player leaves its place to the window; shown again, it plays on.
    small->hide();
    EXPECT_TRUE(waitFor([&] { return showsColourAt(strip, small->geometry(), window); }));
    EXPECT_TRUE(showsColourAt(strip, wide->geometry(), wideColour));
    small->show();
    EXPECT_TRUE(waitFor([&] { return showsColourAt(strip, small->geometry(), smallColour); }));
}

// A movie opens a window only after a press on its own player, whichever way it asks (a link or a
// form posted into a new window), once per press: a press on the other banner grants it nothing.
TEST(PlayerStage, APressOnAnotherPlayerLetsAMovieOpenNoWindowWhicheverWayItAsks) {
    SystemBrowser systemBrowser;
    const QRgb wideColour = qRgb(0xc0, 0x50, 0x20), smallColour = qRgb(0x20, 0x60, 0xc0);
    writeFile(contentSite->root() / "flash" / "post.swf",
              swfMovie(wideColour, getUrlActions({{"posted.htm", "_blank"}}, UrlMethod::Post), 2));
    writeFile(contentSite->root() / "flash" / "quiet.swf", swfMovie(smallColour));
    BannerStrip banners;
    QWidget& strip = banners.strip;
    FlashPlayerView* wide = banners.wide;
    FlashPlayerView* small = banners.small;
    const int& started = banners.started;
    wide->setMovie(siteAddress("/flash/post.swf"));
    small->setMovie(siteAddress("/flash/quiet.swf"));
    ASSERT_TRUE(waitFor([&] { return started == 2; }, 60000));
    auto* stage = strip.findChild<PlayerStage*>();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(waitFor([&] { return showsColourAt(strip, wide->geometry(), wideColour); }));

    waitFor([] { return false; }, 1500);
    EXPECT_TRUE(systemBrowser.opened.isEmpty()) << "without a press: " << systemBrowser.opened.join(' ').toStdString();
    clickOn(stage->view(), Qt::LeftButton, QPointF(653 - 145 + 60, 32));  // the small banner
    clickOn(stage->view(), Qt::LeftButton, QPointF(649 - 145, 32));       // the strip between them
    waitFor([] { return false; }, 2500);
    EXPECT_TRUE(systemBrowser.opened.isEmpty()) << "after a press elsewhere: " << systemBrowser.opened.join(' ').toStdString();

    clickOn(stage->view(), Qt::LeftButton, QPointF(250, 32));  // the posting banner itself
    EXPECT_TRUE(waitFor([&] { return !systemBrowser.opened.isEmpty(); }, 5000));
    waitFor([] { return false; }, 1500);
    EXPECT_EQ(systemBrowser.opened, QStringList{siteAddress("/flash/posted.htm")}) << "one window for one press";
}

// A movie's link for the window around its player (there is none: the player's frame is all it
// has) opens in a new window, after a press, as a link for "_blank" does.
TEST(FlashPlayerView, AMoviesLinkForTheWindowAroundItOpensANewWindow) {
    for (const QByteArray target : {"_top", "_parent", "_self", ""}) {
        SCOPED_TRACE(target.isEmpty() ? "(no target)" : target.toStdString());
        SystemBrowser systemBrowser;
        const QRgb colour = qRgb(0x50, 0x90, 0x10);
        writeFile(contentSite->root() / "flash" / "around.swf", swfMovie(colour, getUrlActions({{"around.htm", target}}), 2));
        ShownPlayer shown(QSize(200, 100));
        ASSERT_TRUE(shown.play(siteAddress("/flash/around.swf")));
        ASSERT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }));
        ASSERT_NE(shown.view(), nullptr);
        // A fresh view takes the mouse once its page has drawn; each press that came too early is
        // pressed again.
        for (int press = 0; press < 5 && systemBrowser.opened.isEmpty(); ++press) {
            clickOn(shown.view());
            waitFor([&] { return !systemBrowser.opened.isEmpty(); }, 1500);
        }
        EXPECT_EQ(systemBrowser.opened.value(0), siteAddress("/flash/around.htm"));
        EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); })) << "the player stays on its movie";
    }
}

// --- The players' right-click menus -------------------------------------------------------------

QMenu* waitForPopupMenu(int timeoutMs) {
    QMenu* menu = nullptr;
    waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, timeoutMs);
    return menu;
}

QStringList menuEntries(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    return entries;
}

QAction* menuEntry(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// Ruffle's own menu lives in the player's shadow tree; "true" while it shows.
constexpr char kRuffleMenuShown[] =
    "function (d) { var p = d && d.querySelector('ruffle-player');"
    " var o = p && p.shadowRoot && p.shadowRoot.getElementById('context-menu-overlay');"
    " return o ? String(!o.classList.contains('hidden')) : 'no overlay'; }";
constexpr char kPlaying[] = "function (d) { return String(d.querySelector('ruffle-player').isPlaying); }";

// The music player's menu is the client's, in Chinese, every entry working; a banner has none.
// Ruffle's own menu (half English, debugging entries, clipped to the player) never shows.
TEST(FlashPlayerView, ARightClickOpensTheClientsChineseMenuOrNothingButNeverRufflesOwn) {
    const auto dir = test::makeScratchDir("web-menu");
    const QRgb colour = qRgb(0x30, 0x60, 0x90);
    writeFile(dir / "music.swf", swfMovie(colour));
    const QString movie = QString::fromStdString((dir / "music.swf").string());

    for (const bool withMenu : {true, false}) {
        SCOPED_TRACE(withMenu ? "music player" : "banner");
        FlashOptions options;
        options.menu = withMenu;
        ShownPlayer shown(withMenu ? QSize(608, 368) : QSize(120, 64), options);
        ASSERT_TRUE(shown.play(movie));
        ASSERT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }));
        QWebEngineView* view = shown.view();
        ASSERT_NE(view, nullptr);
        const auto ruffleMenuShown = [&] { return playerPageValue(shown.stage(), shown.player, kRuffleMenuShown); };
        const auto playing = [&] { return playerPageValue(shown.stage(), shown.player, kPlaying); };

        clickOn(view, Qt::RightButton);
        QMenu* menu = waitForPopupMenu(withMenu ? 10000 : 1500);
        EXPECT_EQ(ruffleMenuShown(), QStringLiteral("false"));
        if (!withMenu) {
            EXPECT_EQ(menu, nullptr);
            continue;
        }
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isWindow()) << "a window of its own, never clipped by the player";
        EXPECT_EQ(menuEntries(menu), (QStringList{"播放 (off)", "暂停", "从头播放"}));
        EXPECT_TRUE(menu->grab().save(QString::fromStdString((test::binaryDir() / "player_menu.png").string())));
        menuEntry(menu, QStringLiteral("暂停"))->trigger();
        menu->close();
        EXPECT_TRUE(waitFor([&] { return playing() == QStringLiteral("false"); }, 5000));

        clickOn(view, Qt::RightButton);
        menu = waitForPopupMenu(10000);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menuEntries(menu), (QStringList{"播放", "暂停 (off)", "从头播放"}));
        menuEntry(menu, QStringLiteral("播放"))->trigger();
        menu->close();
        EXPECT_TRUE(waitFor([&] { return playing() == QStringLiteral("true"); }, 5000));

        // Esc closes it, and so does a click elsewhere.
        clickOn(view, Qt::RightButton);
        menu = waitForPopupMenu(10000);
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
        clickOn(view, Qt::RightButton);
        menu = waitForPopupMenu(10000);
        ASSERT_NE(menu, nullptr);
        const QPoint outside = menu->geometry().bottomRight() + QPoint(20, 20);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->mapFromGlobal(outside));
        EXPECT_TRUE(waitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));

        // Playing from the start loads the movie anew.
        clickOn(view, Qt::RightButton);
        menu = waitForPopupMenu(10000);
        ASSERT_NE(menu, nullptr);
        shown.started = false;
        menuEntry(menu, QStringLiteral("从头播放"))->trigger();
        menu->close();
        EXPECT_TRUE(waitFor([&] { return shown.started; }, 60000));
        EXPECT_EQ(ruffleMenuShown(), QStringLiteral("false"));
    }
}

// The frames a movie made by frameCountingMovie has asked for, in the order the site saw them.
QList<int> countedFrames() {
    QList<int> frames;
    const std::string prefix = "/flash/frame.swf?";
    for (const std::string& path : contentSite->requestedPaths())
        if (path.rfind(prefix, 0) == 0) frames.append(std::stoi(path.substr(prefix.size())));
    return frames;
}

// A movie of kCountedFrames frames whose frame n asks the site for "frame.swf?n" (into a level of
// its own): the site's log shows how far the movie has played.
constexpr int kCountedFrames = 240;  // ten seconds at 24 fps
QByteArray frameCountingMovie(QRgb background) {
    QList<QByteArray> frames;
    for (int frame = 0; frame < kCountedFrames; ++frame)
        frames.append(getUrlActions({{"frame.swf?" + QByteArray::number(frame), "_level9"}}));
    return swfMovieOfFrames(background, frames);
}

TEST(FlashPlayerView, StopsInAHiddenOrMinimisedWindowAndGoesOnFromItsFrame) {
    writeFile(contentSite->root() / "flash" / "counting.swf", frameCountingMovie(qRgb(0x20, 0x80, 0x40)));
    QWidget window;
    window.resize(240, 120);
    auto* player = new FlashPlayerView(FlashOptions{}, &window);
    player->setGeometry(0, 0, 200, 100);
    window.show();
    bool started = false;
    QObject::connect(player, &FlashPlayerView::movieStarted, [&] { started = true; });
    player->setMovie(siteAddress("/flash/counting.swf"));
    ASSERT_TRUE(waitFor([&] { return started; }, 60000));
    ASSERT_TRUE(waitFor([&] { return countedFrames().size() >= 12; }, 30000)) << "the movie plays while shown";
    auto* view = window.findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);

    struct Case {
        const char* what;
        std::function<void()> leave, back;
    };
    const Case cases[] = {
        {"hidden in the tray", [&] { window.hide(); }, [&] { window.show(); }},
        {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.leave();
        EXPECT_TRUE(waitFor([&] { return view->page()->lifecycleState() == QWebEnginePage::LifecycleState::Frozen; }, 10000));
        waitFor([] { return false; }, 500);  // requests already under way arrive
        const QList<int> before = countedFrames();
        waitFor([] { return false; }, 2500);  // 60 frames if it went on playing
        EXPECT_EQ(countedFrames().size(), before.size()) << "no frame is played while nobody can see the player";

        c.back();
        ASSERT_TRUE(waitFor([&] { return countedFrames().size() > before.size() + 3; }, 20000)) << "it plays again";
        EXPECT_EQ(view->page()->lifecycleState(), QWebEnginePage::LifecycleState::Active);
        // It goes on from the frame it had reached, not from where the time would have taken it.
        const int resumedAt = countedFrames().at(before.size());
        const int skipped = (resumedAt - before.last() + kCountedFrames) % kCountedFrames;
        EXPECT_GE(skipped, 1) << "the frame after " << before.last() << ", got " << resumedAt;
        EXPECT_LE(skipped, 6) << "the frame after " << before.last() << ", got " << resumedAt;
    }
}

TEST(FlashPlayerView, LetsItsAudioRestWhileTheMovieIsSilentAndPlaysASoundStartedLater) {
    // Ten silent seconds, then a tone for ever.
    writeFile(contentSite->root() / "flash" / "tone.swf", toneMovie(qRgb(0x30, 0x50, 0x70), 240));
    ShownPlayer shown(QSize(200, 100));
    ASSERT_TRUE(shown.play(siteAddress("/flash/tone.swf")));
    // The state of the player page's audio as the page keeps it ("running" or "suspended"; empty
    // before the player made its audio).
    const auto audio = [&] {
        return playerPageValue(shown.stage(), shown.player, "function (d) { return d.documentElement.dataset.audio || ''; }");
    };

    EXPECT_TRUE(waitFor([&] { return audio() == "suspended"; }, 8000)) << "the silent start rests the audio";
    // Once the tone has started, the audio runs and goes on running: two seconds without a pause.
    QElapsedTimer running;
    const bool steady = waitFor([&] {
        if (audio() != "running") running.invalidate();
        else if (!running.isValid()) running.start();
        return running.isValid() && running.elapsed() >= 2000;
    }, 30000);
    EXPECT_TRUE(steady) << "the tone started while the audio rested is played; last state " << audio().toStdString();
}

TEST(FlashPlayerView, RefusesAMovieOnAnotherSite) {
    FixtureServer elsewhere(test::makeScratchDir("web-elsewhere"));
    writeFile(elsewhere.root() / "banner.swf", swfMovie(qRgb(1, 2, 3)));
    ShownPlayer shown(QSize(200, 100));
    const QString address = QString::fromStdString(elsewhere.baseUrl() + "/banner.swf");
    shown.player.setMovie(address);
    EXPECT_EQ(shown.player.movie(), address);
    waitFor([&] { return shown.started; }, 3000);
    EXPECT_FALSE(shown.started);
    EXPECT_TRUE(elsewhere.requestedPaths().empty());
    EXPECT_EQ(shown.view(), nullptr) << "a refused first movie costs no renderer";
}

// Whether player's frame on its stage is shown.
QString frameShown(ShownPlayer& shown) {
    return pageValue(shown.view(), QStringLiteral("(function (f) { return f ? String(f.style.display !== 'none') : 'no frame'; })(%1)")
                                       .arg(shown.stage()->frameElement(&shown.player)));
}

// A movie that cannot be loaded leaves one line of Chinese in the player's place and nothing of
// the player's own error screen in the page; writing the movie again loads it again.
TEST(FlashPlayerView, AMovieThatCannotBeLoadedShowsANoticeAndTheNextWriteRetries) {
    ShownPlayer shown(QSize(608, 368));
    const QString address = siteAddress("/flash/later.swf");  // not on the site yet: 404
    shown.player.setMovie(address);
    ASSERT_TRUE(waitFor([&] { return shown.failed; }, 60000)) << "no failure reported";
    EXPECT_TRUE(shown.player.loadFailed());
    auto* notice = shown.player.findChild<PlayerFailureNotice*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), PlayerFailureNotice::fullText());
    ASSERT_NE(shown.view(), nullptr);
    EXPECT_TRUE(waitFor([&] { return frameShown(shown) == "false"; }));
    EXPECT_EQ(playerPageValue(shown.stage(), shown.player, "function (d) { return String(d.querySelector('ruffle-player')); }"),
              QStringLiteral("null"))
        << "the player and its error screen are gone";
    EXPECT_EQ(playerPageValue(shown.stage(), shown.player, "function (d) { return d.title; }"), QLatin1String(kPlayerFailedTitle));

    // The site has the movie now: writing it again plays it.
    const QRgb colour = qRgb(0x20, 0x90, 0x70);
    writeFile(contentSite->root() / "flash" / "later.swf", swfMovie(colour));
    shown.failed = false;
    shown.started = false;
    shown.player.setMovie(address);
    EXPECT_FALSE(shown.player.loadFailed());
    EXPECT_FALSE(notice->isVisible());
    ASSERT_TRUE(waitFor([&] { return shown.started; }, 60000));
    EXPECT_TRUE(waitFor([&] { return showsColour(shown.player, colour); }));
    EXPECT_FALSE(shown.failed);

    // A banner that could not be fetched (an empty file) or that is no movie at all (the site answered
    // with a page): nothing shows in its place (no notice in the banner strip), and an empty file
    // costs no web view.
    const auto dir = test::makeScratchDir("web-failed-banner");
    writeFile(dir / "top1.swf", {});
    writeFile(dir / "top.swf", QByteArray("<!DOCTYPE html><html><body>Not Found</body></html>"));  // a site's page, no movie
    for (const char* name : {"top1.swf", "top.swf"}) {
        SCOPED_TRACE(name);
        ShownPlayer banner(QSize(120, 64));
        banner.player.setMovie(QString::fromStdString((dir / name).string()));
        ASSERT_TRUE(waitFor([&] { return banner.failed; }, 60000)) << "no failure reported";
        EXPECT_TRUE(banner.player.loadFailed());
        auto* bannerNotice = banner.player.findChild<PlayerFailureNotice*>();
        EXPECT_TRUE(bannerNotice == nullptr || !bannerNotice->isVisible()) << "no failure text in the banner strip";
        if (std::string(name) == "top1.swf") EXPECT_EQ(banner.view(), nullptr);
        else EXPECT_TRUE(waitFor([&] { return frameShown(banner) == "false"; }));
    }
}

// --- The player origin --------------------------------------------------------------------------

struct RawResponse {
    int status = 0;
    QByteArray head, body;
};

// What a player page's own request carries: the browser marks it as coming from the same origin.
const QByteArray kFromPlayerPage = "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: no-cors\r\n";

// One request written by hand, so that the target and header fields are exactly what a test says.
RawResponse rawGet(const QUrl& origin, const QByteArray& target, const QByteArray& host,
                   const QByteArray& fields = kFromPlayerPage) {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, quint16(origin.port()));
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + fields + "\r\n");
    waitFor([&] { return closed; }, 10000);
    received += socket.readAll();
    RawResponse response;
    const qsizetype split = received.indexOf("\r\n\r\n");
    response.head = received.left(split);
    response.body = split < 0 ? QByteArray() : received.mid(split + 4);
    response.status = received.mid(9, 3).toInt();
    return response;
}

TEST(PlayerOrigin, ServesOnlyWhatWasPublishedAndTheContentSite) {
    const auto dir = test::makeScratchDir("web-origin");
    writeFile(dir / "top.swf", swfMovie(qRgb(9, 9, 9)));
    writeFile(dir / "secret.txt", "secret");
    writeFile(contentSite->root() / "flash" / "data.txt", "from the site");
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    ASSERT_TRUE(origin->isListening());

    const QUrl file = origin->publishFile(QString::fromStdString((dir / "top.swf").string()));
    const QUrl page = origin->publishPage("<p>page</p>");
    const QByteArray host = origin->origin().authority().toLatin1();
    const QByteArray secret = origin->base().path(QUrl::FullyEncoded).toLatin1();  // "/<secret>"
    ASSERT_GE(secret.size(), 33);
    const QByteArray fileTarget = file.path(QUrl::FullyEncoded).toLatin1();
    const QByteArray fileFolder = fileTarget.left(fileTarget.lastIndexOf('/') + 1);

    struct Case {
        const char* what;
        QByteArray target, host;
        int status;
    };
    const Case cases[] = {
        {"the published file", fileTarget, host, 200},
        {"another file beside it", fileFolder + "secret.txt", host, 404},
        {"a dot segment out of it", fileFolder + "..%2Fsecret.txt", host, 404},
        {"an unknown id", secret + "/local/0123456789abcdef/top.swf", host, 404},
        {"the published page", page.path(QUrl::FullyEncoded).toLatin1(), host, 200},
        {"the Ruffle script", secret + "/ruffle/ruffle.js", host, 200},
        {"a Ruffle source map", secret + "/ruffle/ruffle.js.map", host, 404},
        {"a path out of the Ruffle folder", secret + "/ruffle/..%2F..%2Fetc%2Fpasswd", host, 404},
        {"the page script", secret + "/player.js", host, 200},
        {"a file of the content site", secret + "/site/flash/data.txt", host, 200},
        {"a missing file of the content site", secret + "/site/flash/missing.txt", host, 404},
        // A path of no part of the player is the content site's: root-relative addresses of movies.
        {"a root-relative file of the content site", secret + "/flash/data.txt", host, 200},
        {"a root-relative missing file of the content site", secret + "/flash/missing.txt", host, 404},
        {"a local path is never read from disk", secret + "/etc/passwd.txt", host, 404},
        {"a foreign Host header", fileTarget, "attacker.example:80", 403},
        // Without the secret nothing is served, the content site least of all.
        {"the Ruffle script without the secret", "/ruffle/ruffle.js", host, 404},
        {"a file of the content site without the secret", "/site/flash/data.txt", host, 404},
        {"a root-relative file without the secret", "/flash/data.txt", host, 404},
        {"the secret without its slash", secret + "site/flash/data.txt", host, 404},
        {"another secret of the same length", "/" + QByteArray(secret.size() - 1, 'a') + "/site/flash/data.txt", host, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rawGet(origin->origin(), c.target, c.host).status, c.status);
    }
    EXPECT_EQ(rawGet(origin->origin(), fileTarget, host).body, swfMovie(qRgb(9, 9, 9)));
    const RawResponse site = rawGet(origin->origin(), secret + "/site/flash/data.txt", host);
    EXPECT_EQ(site.body, "from the site");
    EXPECT_TRUE(logged(*contentSite, "/flash/data.txt"));
    const RawResponse wasmHead = rawGet(origin->origin(), secret + "/player.js", host);
    EXPECT_TRUE(wasmHead.head.contains("text/javascript"));

    origin->withdraw(file);
    origin->withdraw(page);
    EXPECT_EQ(rawGet(origin->origin(), fileTarget, host).status, 404);
    EXPECT_EQ(rawGet(origin->origin(), page.path(QUrl::FullyEncoded).toLatin1(), host).status, 404);
}

TEST(PlayerOrigin, ServesOnlyRequestsTheBrowserMarksAsComingFromThePlayerPages) {
    writeFile(contentSite->root() / "flash" / "marked.txt", "marked");
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    const QByteArray host = origin->origin().authority().toLatin1();
    const QByteArray target = origin->siteRoot().path(QUrl::FullyEncoded).toLatin1() + "/flash/marked.txt";
    const QByteArray ownOrigin = "Origin: " + origin->origin().toString().toLatin1() + "\r\n";
    struct Case {
        const char* what;
        QByteArray fields;
        int status;
    };
    const Case cases[] = {
        {"a player page's request", kFromPlayerPage, 200},
        {"a player page's request with its Origin", kFromPlayerPage + ownOrigin, 200},
        {"the player view's own navigation", "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: navigate\r\n", 200},
        {"no fetch metadata (another program)", "", 403},
        {"a page of the same site on another port", "Sec-Fetch-Site: same-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        {"a page of another site", "Sec-Fetch-Site: cross-site\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        {"none but not a navigation", "Sec-Fetch-Site: none\r\nSec-Fetch-Mode: no-cors\r\n", 403},
        {"another Origin", kFromPlayerPage + "Origin: http://attacker.example\r\n", 403},
        {"an opaque Origin", kFromPlayerPage + "Origin: null\r\n", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rawGet(origin->origin(), target, host, c.fields).status, c.status);
    }
}

// A page of another origin in a browser of the client, even one that knows the secret, cannot send
// a request through the player origin: Chromium marks its requests as cross-site or same-site.
TEST(PlayerOrigin, RefusesPagesOfOtherOriginsInTheBrowser) {
    FixtureServer elsewhere(test::makeScratchDir("web-elsewhere"));
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    const QString siteRoot = origin->siteRoot().toString();
    for (FixtureServer* server : {&elsewhere, contentSite}) {
        const std::string marker = "/flash/relayed-" + std::to_string(server->port());
        const QByteArray page =
            "<!DOCTYPE html><html><body><script>\n"
            "var base = '" + siteRoot.toLatin1() + QByteArray::fromStdString(marker) + "';\n"
            "new Image().src = base + '-image.txt';\n"
            "Promise.allSettled([\n"
            "  fetch(base + '-get.txt', {mode: 'no-cors', credentials: 'include'}),\n"
            "  fetch(base + '-post.txt', {mode: 'no-cors', method: 'POST', credentials: 'include', body: 'x'}),\n"
            "]).then(function () { document.title = 'tried'; });\n"
            "</script></body></html>\n";
        writeFile(server->root() / "relay.htm", page);
        BrowserView browser;
        browser.resize(300, 200);
        browser.show();
        browser.setAddress(QString::fromStdString(server->baseUrl() + "/relay.htm"));
        ASSERT_TRUE(waitFor([&] {
            auto* view = browser.findChild<QWebEngineView*>();
            return view && view->title() == QLatin1String("tried");
        })) << server->baseUrl();
        waitFor([] { return false; }, 500);  // the image has every chance to arrive
        for (const char* suffix : {"-image.txt", "-get.txt", "-post.txt"})
            EXPECT_FALSE(logged(*contentSite, marker + suffix)) << marker << suffix;
    }
}

// The site's cookies that say SameSite=Strict never go along with a movie's request (a player page
// is not the site's own page), SameSite=Lax ones only when the player view itself navigates.
// Shown with cookies the site sets on the movies' requests: the browser's cookie store of Qt
// WebEngine 6.4 does not tell the SameSite of the cookies it holds.
TEST(PlayerOrigin, KeepsSameSiteCookiesOffTheMoviesRequests) {
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    const QByteArray host = origin->origin().authority().toLatin1();
    const QByteArray site = origin->siteRoot().path(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray& set : {QByteArray("/__cookie/set?plain=1"), QByteArray("/__fault/samesite=Strict/__cookie/set?strict=1"),
                                  QByteArray("/__fault/samesite=Lax/__cookie/set?lax=1")})
        ASSERT_EQ(rawGet(origin->origin(), site + set, host).status, 200) << set.constData();

    const QByteArray navigation = "Sec-Fetch-Site: same-origin\r\nSec-Fetch-Mode: navigate\r\nSec-Fetch-Dest: document\r\n";
    struct Case {
        const char* what;
        QByteArray path, fields;
        bool lax;
    };
    const Case cases[] = {
        {"a movie's request", "/flash/samesite-fetch.txt", kFromPlayerPage, false},
        {"the player view's navigation", "/flash/samesite-navigate.htm", navigation, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rawGet(origin->origin(), site + c.path, host, c.fields);
        const std::string line = loggedLineFor(*contentSite, c.path.toStdString());
        EXPECT_NE(line.find("plain=1"), std::string::npos) << line;
        EXPECT_EQ(line.find("strict=1"), std::string::npos) << line;
        EXPECT_EQ(line.find("lax=1") != std::string::npos, c.lax) << line;
    }
}

TEST(PlayerOrigin, CutsOffAResponseOfTheSiteBeyondTheCap) {
    writeFile(contentSite->root() / "flash" / "two-mib.bin", QByteArray(2 * 1024 * 1024, 'x'));
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    origin->setMaxResponseBytes(1024 * 1024);
    const QByteArray host = origin->origin().authority().toLatin1();
    const QByteArray site = origin->siteRoot().path(QUrl::FullyEncoded).toLatin1();
    struct Case {
        const char* what;
        QByteArray path;
        int status;
    };
    const Case cases[] = {
        {"an endless answer", "/__fault/endless/flash/endless.bin", 502},
        {"an answer longer than the cap", "/flash/two-mib.bin", 502},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the cap an endless answer never ends: rawGet would give up with no status at all.
        EXPECT_EQ(rawGet(origin->origin(), site + c.path, host).status, c.status);
    }
    // An answer of exactly the cap passes whole.
    writeFile(contentSite->root() / "flash" / "one-mib.bin", QByteArray(1024 * 1024, 'y'));
    const RawResponse whole = rawGet(origin->origin(), site + "/flash/one-mib.bin", host);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, QByteArray(1024 * 1024, 'y'));
    origin->setMaxResponseBytes(PlayerOrigin::kDefaultMaxResponseBytes);
}

TEST(PlayerOrigin, MapsOnlyTheContentSitesAddresses) {
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    const QUrl mapped = origin->siteAddress(QUrl(siteAddress("/mp3/mp3.swf?x=1")));
    EXPECT_EQ(mapped.toString(), origin->base().toString() + "/site/mp3/mp3.swf?x=1");
    EXPECT_TRUE(mapped.toString().startsWith(origin->origin().toString() + "/"));
    EXPECT_TRUE(origin->siteAddress(QUrl("http://other.example/mp3/mp3.swf")).isEmpty());
    EXPECT_TRUE(origin->siteAddress(QUrl("https://127.0.0.1:" + QString::number(contentSite->port()) + "/a.swf")).isEmpty());

    // A link a movie opens outside the player: the content site in its own form, another web site
    // as it is, nothing else.
    const QString base = origin->base().toString();
    struct Case {
        QString link, outside;
    };
    const Case cases[] = {
        {base + "/site/flash/news.htm?a=1", siteAddress("/flash/news.htm?a=1")},
        {"https://elsewhere.example/page.htm", "https://elsewhere.example/page.htm"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {base + "/player.js", ""},
        {origin->origin().toString() + "/site/flash/news.htm", ""},  // without the secret
    };
    for (const Case& c : cases) EXPECT_EQ(origin->outsideAddress(QUrl(c.link)).toString(), c.outside) << c.link.toStdString();
}

// --- The Flash control's settings as Ruffle options ---------------------------------------------

// Only a renderer that draws on the processor switches the views to Qt Quick's software renderer;
// a graphics device's driver built with LLVM (Radeon) is not one.
TEST(WebViewDrawing, KnowsSoftwareRasterisersByTheirOpenGlName) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)", true},
        {"GDI Generic", true},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSoftwareRasteriser(c.renderer), c.software) << c.renderer;
}

TEST(FlashOptions, MapToRuffleOptions) {
    struct Case {
        FlashOptions options;
        const char* key;
        QJsonValue expected;
    };
    auto with = [](auto change) {
        FlashOptions options;
        change(options);
        return options;
    };
    const Case cases[] = {
        {FlashOptions{}, "scale", "showAll"},
        {with([](FlashOptions& o) { o.scale = "NoScale"; }), "scale", "noScale"},
        {with([](FlashOptions& o) { o.scale = "noborder"; }), "scale", "noBorder"},
        {with([](FlashOptions& o) { o.scale = "ExactFit"; }), "scale", "exactFit"},
        {with([](FlashOptions& o) { o.scale = "stretched"; }), "scale", "showAll"},
        {FlashOptions{}, "quality", "high"},
        {with([](FlashOptions& o) { o.quality = "AutoLow"; }), "quality", "low"},
        {with([](FlashOptions& o) { o.quality = "Best"; }), "quality", "best"},
        {FlashOptions{}, "wmode", "window"},
        {with([](FlashOptions& o) { o.wmode = "Transparent"; }), "wmode", "transparent"},
        {with([](FlashOptions& o) { o.wmode = "Opaque"; }), "wmode", "opaque"},
        {FlashOptions{}, "allowNetworking", "all"},
        {with([](FlashOptions& o) { o.allowNetworking = "Internal"; }), "allowNetworking", "internal"},
        {with([](FlashOptions& o) { o.allowNetworking = "none"; }), "allowNetworking", "none"},
        {with([](FlashOptions& o) { o.allowNetworking = "bogus"; }), "allowNetworking", "all"},
        {FlashOptions{}, "allowFullscreen", false},
        {with([](FlashOptions& o) { o.allowFullScreen = "True"; }), "allowFullscreen", true},
        {FlashOptions{}, "autoplay", "on"},
        {FlashOptions{}, "unmuteOverlay", "hidden"},
        {FlashOptions{}, "splashScreen", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ruffleOptions(c.options).value(QLatin1String(c.key)), c.expected);
    }
}

}  // namespace
}  // namespace qm::qt

int main(int argc, char** argv) { return qm::test::runWebTests(argc, argv, "web", qm::qt::contentSite); }

#include "web_gui_test.moc"
