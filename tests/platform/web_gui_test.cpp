// The browser and Flash player controls for real: Qt WebEngine and Ruffle under Xvfb, against the
// fixture content site on loopback.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTcpSocket>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/qt/browser_view.h"
#include "platform/qt/flash_player_view.h"
#include "platform/qt/player_origin.h"
#include "platform/qt/player_page.h"
#include "platform/qt/web_environment.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"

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

// ActionScript 1: getURL(url, target) for each pair, as push url, push target, GetURL2. A target
// "_levelN" loads the movie at url into level N (loadMovieNum).
QByteArray getUrlActions(const QList<QPair<QByteArray, QByteArray>>& requests) {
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
        actions += char(0);  // flags: GET, no variables
    }
    actions += char(0);  // ActionEnd
    return actions;
}

// A movie of 200 x 100 px at 24 fps with one frame: the background colour, then the actions.
// Without actions it is the 29-byte minimal movie.
QByteArray swfMovie(QRgb background, const QByteArray& actions = {}) {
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
    appendU16(body, 1);        // one frame
    const char rgb[3] = {char(qRed(background)), char(qGreen(background)), char(qBlue(background))};
    appendTag(body, 9, QByteArray(rgb, 3));
    if (!actions.isEmpty()) appendTag(body, 12, actions);
    appendTag(body, 1, {});
    appendTag(body, 0, {});
    QByteArray swf = "FWS";
    swf.append(char(10));
    const quint32 length = quint32(8 + body.size());
    for (int i = 0; i < 4; ++i) swf.append(char((length >> (8 * i)) & 0xff));
    return swf + body;
}

bool showsColour(QWidget& widget, QRgb colour) {
    const QImage image = widget.grab().toImage();
    if (image.isNull()) return false;
    for (const QPoint& point : {QPoint(image.width() / 2, image.height() / 2), QPoint(4, 4),
                                QPoint(image.width() - 5, image.height() - 5)}) {
        const QRgb seen = image.pixel(point);
        if (qAbs(qRed(seen) - qRed(colour)) > 3 || qAbs(qGreen(seen) - qGreen(colour)) > 3 ||
            qAbs(qBlue(seen) - qBlue(colour)) > 3)
            return false;
    }
    return true;
}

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
    browser.resize(620, 384);
    browser.show();
    bool finished = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { finished = true; });
    browser.setAddress(siteAddress("/pages/with-link.htm"));
    ASSERT_TRUE(waitFor([&] { return finished; }));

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
    browser.resize(620, 384);
    browser.show();
    bool finished = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { finished = true; });
    browser.setAddress(QString::fromStdString(contentSite->baseUrl()));
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_EQ(browser.address(), siteAddress("/"));
}

// --- Flash player -------------------------------------------------------------------------------

TEST(FlashPlayerView, PlaysALocalMovieAndShowsItsBackground) {
    const auto dir = test::makeScratchDir("web-swf");
    const QRgb colour = qRgb(0x12, 0xa4, 0x56);
    const QByteArray swf = swfMovie(colour);
    ASSERT_EQ(swf.size(), 29);
    writeFile(dir / "top.swf", swf);

    FlashPlayerView player{FlashOptions{}};
    player.resize(200, 100);
    player.show();
    bool started = false;
    QObject::connect(&player, &FlashPlayerView::movieStarted, [&] { started = true; });
    const QString path = QString::fromStdString((dir / "top.swf").string());
    player.setMovie(path);
    EXPECT_EQ(player.movie(), path);
    ASSERT_TRUE(waitFor([&] { return started; }, 60000)) << "Ruffle did not start the movie";
    EXPECT_TRUE(waitFor([&] { return showsColour(player, colour); }, 20000));

    // Writing another movie plays it in place of the first.
    const QRgb second = qRgb(0xc8, 0x30, 0x20);
    writeFile(dir / "top1.swf", swfMovie(second));
    started = false;
    player.setMovie(QString::fromStdString((dir / "top1.swf").string()));
    ASSERT_TRUE(waitFor([&] { return started; }, 60000));
    EXPECT_TRUE(waitFor([&] { return showsColour(player, second); }, 20000));

    // No movie: the player empties.
    player.setMovie({});
    EXPECT_EQ(player.movie(), QString());
    EXPECT_TRUE(waitFor([&] { return showsColour(player, qRgb(255, 255, 255)); }, 20000));
}

TEST(FlashPlayerView, PlaysAMovieOfTheSiteWhoseRequestsReachOnlyTheSite) {
    FixtureServer elsewhere(test::makeScratchDir("web-elsewhere"));
    const QRgb colour = qRgb(0x30, 0x40, 0xd0);
    const QList<QPair<QByteArray, QByteArray>> requests = {
        {"loaded-relative.swf", "_level1"},  // relative to the movie
        {QByteArray::fromStdString(contentSite->baseUrl() + "/flash/loaded-absolute.swf"), "_level2"},
        {QByteArray::fromStdString(elsewhere.baseUrl() + "/stolen.swf"), "_level3"},  // another origin
    };
    writeFile(contentSite->root() / "flash" / "music.swf", swfMovie(colour, getUrlActions(requests)));
    writeFile(contentSite->root() / "flash" / "loaded-relative.swf", swfMovie(colour));
    writeFile(contentSite->root() / "flash" / "loaded-absolute.swf", swfMovie(colour));

    // A cookie the browser holds for the site goes along with the movie's requests.
    BrowserView browser;
    bool cookieSet = false;
    QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { cookieSet = true; });
    browser.setAddress(siteAddress("/__cookie/set?movie=1"));
    ASSERT_TRUE(waitFor([&] { return cookieSet; }));

    FlashOptions options;
    options.scale = "NoScale";
    FlashPlayerView player{options};
    player.resize(608, 368);
    player.show();
    bool started = false;
    QObject::connect(&player, &FlashPlayerView::movieStarted, [&] { started = true; });
    player.setMovie(siteAddress("/flash/music.swf"));
    ASSERT_TRUE(waitFor([&] { return started; }, 60000));
    EXPECT_TRUE(logged(*contentSite, "/flash/music.swf"));
    EXPECT_TRUE(waitFor([&] { return showsColour(player, colour); }, 20000));

    EXPECT_TRUE(waitFor([&] {
        return logged(*contentSite, "/flash/loaded-relative.swf") && logged(*contentSite, "/flash/loaded-absolute.swf");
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
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }
};

TEST(FlashPlayerView, OpensTheMoviesLinksInTheSystemBrowser) {
    SystemBrowser systemBrowser;
    for (const char* scheme : {"http", "https", "file"}) QDesktopServices::setUrlHandler(scheme, &systemBrowser, "open");
    const QRgb colour = qRgb(0x60, 0x10, 0x90);
    const QList<QPair<QByteArray, QByteArray>> links = {
        {"news.htm", "_blank"},  // relative to the movie, on the content site
        {"https://elsewhere.example/page.htm", "_blank"},
        {"file:///etc/passwd", "_blank"},
    };
    writeFile(contentSite->root() / "flash" / "banner.swf", swfMovie(colour, getUrlActions(links)));
    FlashPlayerView player{FlashOptions{}};
    player.resize(200, 100);
    player.show();
    player.setMovie(siteAddress("/flash/banner.swf"));

    const QStringList expected = {siteAddress("/flash/news.htm"), "https://elsewhere.example/page.htm"};
    EXPECT_TRUE(waitFor([&] { return systemBrowser.opened.size() >= 2; }, 60000));
    waitFor([] { return false; }, 500);  // anything more would come now
    EXPECT_EQ(systemBrowser.opened.join(' ').toStdString(), expected.join(' ').toStdString());
    // The player itself stays on its movie.
    EXPECT_TRUE(waitFor([&] { return showsColour(player, colour); }));
    QDesktopServices::unsetUrlHandler("http");
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

TEST(FlashPlayerView, RefusesAMovieOnAnotherSite) {
    FixtureServer elsewhere(test::makeScratchDir("web-elsewhere"));
    writeFile(elsewhere.root() / "banner.swf", swfMovie(qRgb(1, 2, 3)));
    FlashPlayerView player{FlashOptions{}};
    player.resize(200, 100);
    player.show();
    bool started = false;
    QObject::connect(&player, &FlashPlayerView::movieStarted, [&] { started = true; });
    const QString address = QString::fromStdString(elsewhere.baseUrl() + "/banner.swf");
    player.setMovie(address);
    EXPECT_EQ(player.movie(), address);
    waitFor([&] { return started; }, 3000);
    EXPECT_FALSE(started);
    EXPECT_TRUE(elsewhere.requestedPaths().empty());
    EXPECT_EQ(player.findChild<QWebEngineView*>(), nullptr) << "a refused first movie costs no renderer";
}

// --- The player origin --------------------------------------------------------------------------

struct RawResponse {
    int status = 0;
    QByteArray head, body;
};

// One request written by hand, so that the target and Host header are exactly what a test says.
RawResponse rawGet(const QUrl& origin, const QByteArray& target, const QByteArray& host) {
    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, quint16(origin.port()));
    socket.write("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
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
        {"an unknown id", "/local/0123456789abcdef/top.swf", host, 404},
        {"the published page", page.path(QUrl::FullyEncoded).toLatin1(), host, 200},
        {"the Ruffle script", "/ruffle/ruffle.js", host, 200},
        {"a Ruffle source map", "/ruffle/ruffle.js.map", host, 404},
        {"a path out of the Ruffle folder", "/ruffle/..%2F..%2Fetc%2Fpasswd", host, 404},
        {"the page script", "/player.js", host, 200},
        {"a file of the content site", "/site/flash/data.txt", host, 200},
        {"a missing file of the content site", "/site/flash/missing.txt", host, 404},
        // A path of no part of the player is the content site's: root-relative addresses of movies.
        {"a root-relative file of the content site", "/flash/data.txt", host, 200},
        {"a root-relative missing file of the content site", "/flash/missing.txt", host, 404},
        {"a local path is never read from disk", "/etc/passwd.txt", host, 404},
        {"a foreign Host header", fileTarget, "attacker.example:80", 403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rawGet(origin->origin(), c.target, c.host).status, c.status);
    }
    EXPECT_EQ(rawGet(origin->origin(), fileTarget, host).body, swfMovie(qRgb(9, 9, 9)));
    const RawResponse site = rawGet(origin->origin(), "/site/flash/data.txt", host);
    EXPECT_EQ(site.body, "from the site");
    EXPECT_TRUE(logged(*contentSite, "/flash/data.txt"));
    const RawResponse wasmHead = rawGet(origin->origin(), "/player.js", host);
    EXPECT_TRUE(wasmHead.head.contains("text/javascript"));

    origin->withdraw(file);
    origin->withdraw(page);
    EXPECT_EQ(rawGet(origin->origin(), fileTarget, host).status, 404);
    EXPECT_EQ(rawGet(origin->origin(), page.path(QUrl::FullyEncoded).toLatin1(), host).status, 404);
}

TEST(PlayerOrigin, MapsOnlyTheContentSitesAddresses) {
    PlayerOrigin* origin = playerOrigin();
    ASSERT_NE(origin, nullptr);
    const QUrl mapped = origin->siteAddress(QUrl(siteAddress("/mp3/mp3.swf?x=1")));
    EXPECT_EQ(mapped.toString(), origin->origin().toString() + "/site/mp3/mp3.swf?x=1");
    EXPECT_TRUE(origin->siteAddress(QUrl("http://other.example/mp3/mp3.swf")).isEmpty());
    EXPECT_TRUE(origin->siteAddress(QUrl("https://127.0.0.1:" + QString::number(contentSite->port()) + "/a.swf")).isEmpty());
}

// --- The Flash control's settings as Ruffle options ---------------------------------------------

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

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const auto root = qm::test::makeScratchDir("web-site");
    const auto profileDir = qm::test::makeScratchDir("web-profile");
    int result = 1;
    {
        qm::qt::prepareWebEngine();
        QApplication app(argc, argv);
        qm::test::FixtureServer site(root);
        qm::qt::contentSite = &site;
        qm::qt::initWebEnvironment(QString::fromStdString(site.baseUrl()), QString::fromStdString(profileDir.string()));
        result = RUN_ALL_TESTS();
        qm::qt::shutdownWebEnvironment();
        qm::qt::contentSite = nullptr;
    }
    // The web engine finishes writing the profile while the application object goes.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    std::filesystem::remove_all(profileDir, ignored);
    return result;
}

#include "web_gui_test.moc"
