// The main browser as a browser window, for real: Qt WebEngine under Xvfb against the fixture
// site. What pages may hand to the system, new windows, downloads, the context menu, keys, the
// find bar, printing, zoom and Chinese dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <vector>
#include <string>

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "platform/qt/browser/browser_view.h"
#include "platform/qt/browser/download_manager.h"
#include "platform/qt/browser/download_names.h"
#include "platform/qt/browser/find_bar.h"
#include "platform/qt/player/web_environment.h"
#include "platform/qt/runtime/qt_translations.h"
#include "platform/qt/web/client_page.h"
#include "platform/qt/web/system_links.h"
#include "platform/qt/window/form_window.h"
#include "tests/support/other_account.h"
#include "tests/support/platform_fixture_server.h"
#include "tests/support/qt_test_application.h"
#include "tests/support/test_paths.h"
#include "tests/support/web_test_main.h"
#include "ui/about_window.h"

namespace qm::qt {
namespace {

using test::FixtureServer;

FixtureServer* contentSite = nullptr;
// The user's home of the test program: downloads land in its Downloads folder.
std::filesystem::path home;

template <class Predicate>
bool waitFor(Predicate done, int timeoutMs = 20000) {
    return test::waitUntil(done, timeoutMs);
}

QString siteAddress(const std::string& path) { return QString::fromStdString(contentSite->baseUrl() + path); }

void writeSiteFile(const std::string& path, const std::string& text) {
    const std::filesystem::path file = contentSite->root() / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

bool requested(const std::string& path) {
    for (const auto& p : contentSite->requestedPaths())
        if (p == path) return true;
    return false;
}

// A page takes clicks where the user sees it only once it has been laid out and painted; a click
// that comes right after the load finished can land before that on a busy machine and miss.
bool waitForPaint(QWebEngineView* view) {
    if (!view) return false;
    view->page()->runJavaScript(
        "window.quillmereTestPainted = false;"
        "requestAnimationFrame(() => requestAnimationFrame(() => { window.quillmereTestPainted = true; }))");
    // An answer may come after this returns: it writes to a flag it shares, never to the stack.
    const auto painted = std::make_shared<bool>(false);
    return waitFor([&] {
        view->page()->runJavaScript("window.quillmereTestPainted === true",
                                    [painted](const QVariant& result) { *painted = result.toBool(); });
        return *painted;
    });
}

bool showAndLoad(BrowserView& browser, const QString& address) {
    if (!browser.isVisible()) {
        browser.resize(620, 384);
        browser.show();
    }
    bool finished = false;
    const auto connection = QObject::connect(&browser, &BrowserView::loadFinished, [&](bool) { finished = true; });
    browser.setAddress(address);
    const bool loaded = waitFor([&] { return finished; });
    QObject::disconnect(connection);
    return loaded && waitForPaint(browser.webView());
}

// A page whose whole area is one element that runs `onclick` when clicked.
std::string clickPage(const std::string& onclick) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>"
           "<div id='all' style='position:fixed;left:0;top:0;right:0;bottom:0;background:#cde' onclick=\"" +
           onclick + "\">click</div></body></html>";
}

// A left click at a point of the page, as the user's hand makes it (the input goes to the
// widget the view creates with the page).
void clickAt(QWebEngineView* view, QPointF point, Qt::MouseButton button = Qt::LeftButton) {
    QWidget* input = view->focusProxy() ? view->focusProxy() : view;
    const QPointF global = input->mapToGlobal(point);
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, global, button, type == QEvent::MouseButtonPress ? button : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(input, &event);
    }
}

void clickCentre(BrowserView& browser) {
    QWebEngineView* view = browser.findChild<QWebEngineView*>();
    ASSERT_NE(view, nullptr);
    clickAt(view, QPointF(view->width() / 2.0, view->height() / 2.0));
}

// Stands in for the programs of the system: records every address handed to it, by scheme.
class SystemPrograms : public QObject {
    Q_OBJECT
public:
    explicit SystemPrograms(QStringList schemes) : schemes_(std::move(schemes)) {
        for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~SystemPrograms() override {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened.append(url.toString()); }

private:
    QStringList schemes_;
};

// --- What may go to the system ------------------------------------------------------------------

TEST(SystemLinks, HandOnlyWebAndMailAddressesToTheSystem) {
    const struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"http://example.org/page.htm", true},
        {"HTTPS://Example.org/", true},
        {"mailto:editor@example.org", true},
        {"http:///no-host", false},
        {"foo://anything", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hello", false},
        {"ftp://example.org/file", false},
        {"smb://server/share", false},
        {"ms-settings:", false},
        {"steam://run/1", false},
        {"view-source:http://example.org/", false},
        {"chrome://settings", false},
        {"relative/page.htm", false},
        {"", false},
    };
    SystemPrograms system({"http", "https", "mailto", "foo", "file", "ftp", "smb", "ms-settings", "steam"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QUrl url(QString::fromUtf8(c.address));
        EXPECT_EQ(systemMayOpen(url), c.allowed);
        system.opened.clear();
        openInSystem(url);
        EXPECT_EQ(system.opened.size(), c.allowed ? 1 : 0);
    }

    // A mail address goes on with its addressees, cc, subject and body only: no parameter that
    // asks the mail program to attach a file, nor any other.
    const struct {
        const char* address;
        const char* handedOn;
    } mail[] = {
        {"mailto:a@example.org?cc=c@example.org&subject=%E4%BD%A0%E5%A5%BD&body=x%26y&attach=/etc/passwd",
         "mailto:a@example.org?cc=c@example.org&subject=%E4%BD%A0%E5%A5%BD&body=x%26y"},
        {"mailto:a@example.org?ATTACHMENT=~/.ssh/id_rsa&Subject=s&bcc=b@example.org&x-attach=1",
         "mailto:a@example.org?Subject=s"},
        {"mailto:a@example.org,b@example.org", "mailto:a@example.org,b@example.org"},
        {"mailto:?attach=/etc/passwd", "mailto:"},
    };
    for (const auto& m : mail) {
        SCOPED_TRACE(m.address);
        system.opened.clear();
        openInSystem(QUrl(QString::fromUtf8(m.address)));
        EXPECT_EQ(system.opened.join(' ').toStdString(), QUrl(QString::fromUtf8(m.handedOn)).toString().toStdString());
    }
}

// --- A window with browsers, as the main window has them -------------------------------------

// The main browser first, a panel's browser below it, and the status bar.
FormDecl browserWindowForm() {
    using K = ControlKind;
    return FormDecl{
        .name = "BrowserWindow",
        .title = "Quillmere",
        .outerWidth = 800,
        .outerHeight = 600,
        .controls =
            {
                {.name = "main", .kind = K::Browser, .geometry = {0, 0, 620, 384}},
                {.name = "panel", .kind = K::Browser, .geometry = {0, 390, 620, 130}},
                {.name = "status", .kind = K::StatusBar, .geometry = {0, 526, 794, 20}},
            },
    };
}

class BrowserWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<FormWindow>(browserWindowForm(), [](const Event&) { return true; });
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    }
    void TearDown() override { window_.reset(); }

    BrowserView& browser(std::string_view name) {
        return *qobject_cast<BrowserView*>(window_->control(name)->widget.data());
    }
    BrowserView& main() { return browser("main"); }
    QLabel* statusPane() { return window_->control("status")->widget->findChild<QLabel*>(); }
    QLabel* downloadLinks() {
        return window_->control("status")->widget->findChild<QLabel*>(QLatin1String(kDownloadLinksName));
    }
    // The status bar as read: the pane, then the download links when they show.
    QString statusText() {
        QString text = statusPane()->text();
        if (QLabel* links = downloadLinks(); links && !links->isHidden())
            text += QTextDocumentFragment::fromHtml(links->text()).toPlainText();
        return text;
    }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window_.get(), Qt::Key(key), modifiers);
    }

    std::unique_ptr<FormWindow> window_;
};

// --- What a click hands to the system -----------------------------------------------------------

// Only a mail address goes from a click in a page to the system; other schemes go nowhere.
TEST_F(BrowserWindowTest, APageClickHandsAMailAddressButNoOtherSchemeToTheSystem) {
    SystemPrograms system({"foo", "mailto", "steam"});
    const struct {
        const char* page;
        const char* onclick;
        bool opened;
    } cases[] = {
        {"/schemes/foo.htm", "location='foo://launch/it'", false},
        {"/schemes/steam.htm", "location='steam://run/1'", false},
        {"/schemes/frame.htm", "var f=document.createElement('iframe');f.src='foo://framed';document.body.appendChild(f)",
         false},
        // Last: a hand-over that arrives late cannot be taken for one of the refused rows.
        {"/schemes/mail.htm", "location='mailto:editor@example.org?subject=hi&attach=%2Fetc%2Fpasswd&body=b'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        writeSiteFile(c.page + 1, clickPage(c.onclick));  // a path under the site's folder
        ASSERT_TRUE(showAndLoad(main(), siteAddress(c.page)));
        system.opened.clear();
        clickCentre(main());
        waitFor([&] { return !system.opened.isEmpty(); }, c.opened ? 10000 : 2500);
        EXPECT_EQ(system.opened.size(), c.opened ? 1 : 0) << system.opened.join(' ').toStdString();
    }
    EXPECT_EQ(system.opened.value(0), QStringLiteral("mailto:editor@example.org?subject=hi&body=b"));
}

// --- New windows ----------------------------------------------------------------------------------

// Blocks of 40 px, one under the other: block i is clicked at (300, 50 * i + 20).
std::string blocksPage(const std::vector<std::string>& blocks, const std::string& script = {}) {
    std::string page = "<!DOCTYPE html><html><head><meta charset='utf-8'></head><body style='margin:0'>";
    for (std::size_t i = 0; i < blocks.size(); ++i)
        page += "<div style='position:absolute;left:0;width:600px;height:40px;top:" + std::to_string(50 * i) + "px'>" +
                blocks[i] + "</div>";
    return page + script + "</body></html>";
}

std::string fill(const std::string& attributes, const std::string& tag = "a") {
    return "<" + tag + " " + attributes + " style='display:block;width:600px;height:40px;background:#9bd'>" +
           tag + "</" + tag + ">";
}

TEST_F(BrowserWindowTest, NewWindowsFromAClickOpenSitePagesInTheMainBrowserAndOthersInTheSystemBrowser) {
    SystemPrograms system({"http", "https"});
    const std::string elsewhere = "http://127.0.0.2:9/elsewhere.htm";
    writeSiteFile("newwin/links.htm",
                  blocksPage({fill("target='_blank' href='/opened/blank.htm'"),
                              fill("target='chapter' href='/opened/named.htm'"),
                              fill("href='#' onclick=\"window.open('/opened/script.htm');return false\""),
                              "<form target='_blank' action='/opened/form.htm'><input type='hidden' name='q' value='1'>"
                              "<button style='width:600px;height:40px'>go</button></form>",
                              fill("target='_blank' href='" + elsewhere + "'")}));
    const struct {
        int block;
        const char* opensInMain;  // empty: the system browser opens `elsewhere`
    } cases[] = {{0, "/opened/blank.htm"}, {1, "/opened/named.htm"}, {2, "/opened/script.htm"},
                 {3, "/opened/form.htm?q=1"}, {4, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
        system.opened.clear();
        clickAt(main().webView(), QPointF(300, 50 * c.block + 20));
        if (*c.opensInMain) {
            EXPECT_TRUE(waitFor([&] { return main().address() == siteAddress(c.opensInMain); }))
                << main().address().toStdString();
            EXPECT_TRUE(system.opened.isEmpty());
        } else {
            EXPECT_TRUE(waitFor([&] { return !system.opened.isEmpty(); }));
            EXPECT_EQ(system.opened, QStringList{QString::fromStdString(elsewhere)});
            EXPECT_EQ(main().address(), siteAddress("/newwin/links.htm"));
        }
    }
}

TEST_F(BrowserWindowTest, APopUpWithoutAClickOpensNothingAndAPanelsSiteWindowOpensInTheMainBrowser) {
    SystemPrograms system({"http", "https"});
    writeSiteFile("newwin/popup.htm",
                  blocksPage({"text"}, "<script>window.open('/opened/popup.htm');"
                                       "window.open('http://127.0.0.2:9/popup.htm')</script>"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/popup.htm")));
    waitFor([] { return false; }, 1500);
    EXPECT_FALSE(requested("/opened/popup.htm"));
    EXPECT_TRUE(system.opened.isEmpty());
    EXPECT_EQ(main().address(), siteAddress("/newwin/popup.htm"));

    writeSiteFile("newwin/panel.htm", blocksPage({fill("target='_blank' href='/opened/from-panel.htm'")}));
    BrowserView& panel = browser("panel");
    ASSERT_TRUE(showAndLoad(panel, siteAddress("/newwin/panel.htm")));
    clickAt(panel.webView(), QPointF(300, 20));
    EXPECT_TRUE(waitFor([&] { return main().address() == siteAddress("/opened/from-panel.htm"); }));
    EXPECT_EQ(panel.address(), siteAddress("/newwin/panel.htm"));
}

// --- Downloads ----------------------------------------------------------------------------------

std::filesystem::path downloads() { return home / "Downloads"; }

std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> downloadedNames() {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(downloads(), ignored))
        names.insert(entry.path().filename().string());
    return names;
}

std::string bytesOf(int size, char seed) {
    std::string bytes(std::size_t(size), '\0');
    for (int i = 0; i < size; ++i) bytes[std::size_t(i)] = char(seed + i * 7 % 251);
    return bytes;
}

// Answers the client's question whether to save a page's download, 保存 or 不保存, and counts
// the questions.
// The default answer (the button Enter presses) of each download question answered, in order.
QStringList downloadQuestionDefaults;

std::unique_ptr<QTimer> answerDownloadQuestions(bool save, int& asked) {
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [save, &asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->windowTitle() != QStringLiteral("下载文件")) return;
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        downloadQuestionDefaults.append(box->defaultButton() ? box->defaultButton()->text() : QString());
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == (save ? QStringLiteral("保存(&S)") : QStringLiteral("不保存(&N)"))) {
                ++asked;
                button->click();
                return;
            }
        }
    });
    poll->start(50);
    return poll;
}

// A page element that asks for each file as a download through a hidden frame.
std::string framesFor(const std::vector<std::string>& names) {
    std::string script;
    for (const std::string& name : names)
        script += "var f = document.createElement('iframe'); f.style.display = 'none';"
                  "f.src = '/__fault/attachment=" + name + "/files/auto/" + name + "'; document.body.appendChild(f);";
    return script;
}

TEST(DownloadNames, MakeTheServersNameSafeAndNeverTakeAUsedName) {
    const struct {
        const char* suggested;
        const char* safe;
    } cases[] = {
        {"chapter 1.txt", "chapter 1.txt"},
        {"../../etc/passwd", "passwd"},
        {"..\\windows\\evil.exe", "evil.exe"},
        {"a<b>c:d\"e|f?g*.zip", "a_b_c_d_e_f_g_.zip"},
        {".hidden", "hidden"},
        {"trailing. . ", "trailing"},
        {"tab\tand\nnewline.txt", "tabandnewline.txt"},
        {"CON.txt", "_CON.txt"},
        {"lpt1", "_lpt1"},
        // Windows judges the part before the first dot, blanks at its end dropped.
        {"nul.tar.gz", "_nul.tar.gz"},
        {"aux.c.txt", "_aux.c.txt"},
        {"COM1.log.txt", "_COM1.log.txt"},
        {"COM¹.txt", "_COM¹.txt"},
        {"lpt³", "_lpt³"},
        {"CONIN$", "_CONIN$"},
        {"conout$.txt", "_conout$.txt"},
        {"nul .txt", "_nul.txt"},
        {"console.txt", "console.txt"},
        {"com10.txt", "com10.txt"},
        {"第一章 开端.txt", "第一章 开端.txt"},
        {"", "下载文件"},
        {"...", "下载文件"},
        {"\u202Egnp.exe", "gnp.exe"},  // a right-to-left override would show the name reversed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.suggested);
        EXPECT_EQ(safeDownloadName(QString::fromUtf8(c.suggested)), QString::fromUtf8(c.safe));
    }
    const QString longName = QString(300, QChar(u'章')) + QStringLiteral(".txt");
    const QString cut = safeDownloadName(longName);
    EXPECT_LE(cut.toUtf8().size(), kMaxDownloadNameBytes);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("章.txt")));

    const auto folder = test::makeScratchDir("download-names");
    const QDir dir(QString::fromStdString(folder.string()));
    EXPECT_EQ(freeDownloadName(dir, QStringLiteral("a.zip")), QStringLiteral("a.zip"));
    std::ofstream(folder / "a.zip") << "x";
    std::ofstream(folder / "a (1).zip.part") << "x";
    std::filesystem::create_symlink(folder / "nowhere", folder / "a (2).zip");
    EXPECT_EQ(freeDownloadName(dir, QStringLiteral("a.zip")), QStringLiteral("a (3).zip"));
    std::filesystem::remove_all(folder);
}

TEST_F(BrowserWindowTest, ADownloadIsSavedUnderTheServersNameWithoutOverwritingAndSaysSo) {
    SystemPrograms system({"file"});
    std::filesystem::remove_all(downloads());
    // Addresses set from outside the page, with no click in it: each download is asked about.
    int asked = 0;
    const auto answering = answerDownloadQuestions(true, asked);
    const std::string zip = bytesOf(300000, 'z');
    writeSiteFile("files/book.zip", zip);
    writeSiteFile("files/setup.exe", bytesOf(5000, 'e'));
    // An attachment named by the server, with a Chinese name.
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/__fault/attachment=%E7%AC%AC%E4%B8%80%E7%AB%A0.txt/files/book.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载")); })) << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("已下载“第一章.txt”（293.0 KB）。打开所在文件夹"));
    EXPECT_EQ(fileText(downloads() / "第一章.txt"), zip);
    // The notice belongs to the page it came on: the next page clears it.
    writeSiteFile("dl/next.htm", "<html><body>next</body></html>");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/next.htm")));
    EXPECT_TRUE(waitFor([&] { return statusText().isEmpty(); })) << statusText().toStdString();
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));

    // The same name again, and an executable: a number is added; nothing is overwritten.
    main().setAddress(siteAddress("/__fault/attachment=%E7%AC%AC%E4%B8%80%E7%AB%A0.txt/files/setup.exe"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载“第一章 (1).txt”")); }));
    EXPECT_EQ(fileText(downloads() / "第一章.txt"), zip);
    EXPECT_EQ(fileText(downloads() / "第一章 (1).txt"), bytesOf(5000, 'e'));
    main().setAddress(siteAddress("/files/setup.exe"));
    ASSERT_TRUE(waitFor([&] { return statusText().contains(QStringLiteral("已下载“setup.exe”")); }));
    EXPECT_EQ(downloadedNames(), (std::set<std::string>{"第一章.txt", "第一章 (1).txt", "setup.exe"}));
    EXPECT_EQ(main().address(), siteAddress("/newwin/links.htm")) << "a download leaves the page in place";
    EXPECT_EQ(asked, 3);

    // The link opens the folder.
    emit downloadLinks()->linkActivated(QStringLiteral("quillmere:open-folder"));
    EXPECT_EQ(system.opened, QStringList{QUrl::fromLocalFile(QString::fromStdString(downloads().string())).toString()});
}

TEST_F(BrowserWindowTest, ABrokenOrCancelledDownloadLeavesNoFileAndSaysSo) {
    std::filesystem::remove_all(downloads());
    int asked = 0;
    const auto answering = answerDownloadQuestions(true, asked);
    writeSiteFile("files/big.zip", bytesOf(2000000, 'b'));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/__fault/drop=100000/files/big.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().contains(QStringLiteral("失败")); })) << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("“big.zip”下载失败：网络连接中断")) << statusText().toStdString();
    EXPECT_TRUE(downloadedNames().empty()) << *downloadedNames().begin();

    // A slow one, cancelled from the status bar while it runs.
    main().setAddress(siteAddress("/__fault/rate=100000/files/big.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("正在下载“big.zip”")); }));
    EXPECT_TRUE(statusText().endsWith(QStringLiteral("取消")));
    // The status bar tells of the download as soon as the engine reports it, which can be before
    // the engine has made the partial file: wait for the file itself.
    ASSERT_TRUE(waitFor([&] { return downloadedNames().size() == 1; })) << downloadedNames().size() << " files";
    const auto running = downloadedNames();
    EXPECT_EQ(running.begin()->rfind("big.zip.part", 0), 0u) << *running.begin() << ": not under its final name";
    emit downloadLinks()->linkActivated(QStringLiteral("quillmere:cancel"));
    ASSERT_TRUE(waitFor([&] { return statusText() == QStringLiteral("“big.zip”的下载已取消"); })) << statusText().toStdString();
    EXPECT_TRUE(waitFor([&] { return downloadedNames().empty(); }));
}

// Several downloads at once: one line tells how many run and their joint progress; a file that
// ends while another runs keeps its notice in front of the line; the cancel link, reached by
// keyboard, lists the running ones and cancels the one chosen, and only that one.
TEST_F(BrowserWindowTest, SeveralDownloadsShareTheLineAndEachIsCancelledOnItsOwn) {
    std::filesystem::remove_all(downloads());
    int asked = 0;
    const auto answering = answerDownloadQuestions(true, asked);
    writeSiteFile("files/long.zip", bytesOf(2000000, 'l'));
    writeSiteFile("files/short.zip", bytesOf(500000, 's'));
    writeSiteFile("files/third.zip", bytesOf(800000, 't'));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/__fault/rate=100000/files/long.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("正在下载“long.zip”")); }));
    EXPECT_TRUE(statusText().endsWith(QStringLiteral("取消"))) << statusText().toStdString();
    main().setAddress(siteAddress("/__fault/rate=100000/files/short.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("正在下载 2 个文件：共 ")); }))
        << statusText().toStdString();
    // Joint progress over both (2.4 MB together), or what came so far while a size is unknown.
    const QRegularExpression line(QStringLiteral(
        "^正在下载 2 个文件：(共 \\d+%（[\\d.]+ (字节|KB|MB) / 2\\.4 MB）|已收到 [\\d.]+ (字节|KB|MB))取消…$"));
    EXPECT_TRUE(line.match(statusText()).hasMatch()) << statusText().toStdString();

    // short.zip ends first: its notice stays while long.zip runs on.
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载“short.zip”")); }))
        << statusText().toStdString();
    EXPECT_TRUE(statusText().contains(QStringLiteral("（488.3 KB）。　正在下载“long.zip”："))) << statusText().toStdString();
    EXPECT_TRUE(statusText().endsWith(QStringLiteral("打开所在文件夹 取消"))) << statusText().toStdString();
    EXPECT_EQ(fileText(downloads() / "short.zip"), bytesOf(500000, 's'));

    main().setAddress(siteAddress("/__fault/rate=100000/files/third.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().contains(QStringLiteral("正在下载 2 个文件")); }))
        << statusText().toStdString();
    // Shift+Tab with no control focused: the last stop, the status bar's last link, 取消….
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    if (QWidget* focus = window_->focusWidget()) focus->clearFocus();
    key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_EQ(window_->focusWidget(), downloadLinks());
    QTest::keyClick(downloadLinks(), Qt::Key_Return);
    QMenu* list = nullptr;
    ASSERT_TRUE(waitFor([&] { return (list = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    QStringList entries;
    for (QAction* action : list->actions())
        if (!action->isSeparator()) entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{QStringLiteral("取消“long.zip”"), QStringLiteral("取消“third.zip”"),
                                    QStringLiteral("全部取消")}));
    QTest::keyClick(list, Qt::Key_Return);  // the first entry: long.zip
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("“long.zip”的下载已取消　正在下载“third.zip”")); }))
        << statusText().toStdString();
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载“third.zip”")); }))
        << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("已下载“third.zip”（781.3 KB）。打开所在文件夹"));
    EXPECT_EQ(fileText(downloads() / "third.zip"), bytesOf(800000, 't'));
    EXPECT_TRUE(waitFor([&] { return downloadedNames() == std::set<std::string>{"short.zip", "third.zip"}; }))
        << "long.zip's partial file was left";
}

TEST_F(BrowserWindowTest, ADownloadFolderThatCannotBeWrittenGetsAClearMessage) {
    std::filesystem::remove_all(downloads());
    std::ofstream(downloads()) << "a file where the folder should be";
    writeSiteFile("files/small.zip", "small");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/files/small.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("无法下载")); })) << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("无法下载“small.zip”：下载文件夹 %1 不能写入")
                                .arg(QString::fromStdString(downloads().string())));
    std::filesystem::remove(downloads());
}

// Files a page asks for as it loads, from hidden frames and with no click, are not saved: the first
// is asked about and, refused, the rest go unasked and unsaved. After a click, one file goes
// without asking; a second from the same click or the same page load, and any program or launcher,
// is asked about.
TEST_F(BrowserWindowTest, APageSavesAFileWithoutAskingOnlyAfterAClickAndNeverAProgram) {
    std::filesystem::remove_all(downloads());
    const std::vector<std::string> planted{"a.desktop", "b.exe", "c.bat", "d.lnk", "e.zip", "f.zip"};
    for (const std::string& name : planted) writeSiteFile("files/auto/" + name, "file " + name);
    writeSiteFile("dl/auto.htm", "<!DOCTYPE html><html><body><script>" + framesFor(planted) + "</script></body></html>");
    int asked = 0;
    downloadQuestionDefaults.clear();
    auto answering = answerDownloadQuestions(false, asked);
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/auto.htm")));
    ASSERT_TRUE(waitFor([&] {
        return std::all_of(planted.begin(), planted.end(), [](const std::string& name) {
            return requested("/__fault/attachment=" + name + "/files/auto/" + name);
        });
    }));
    QTest::qWait(1500);
    EXPECT_TRUE(downloadedNames().empty()) << *downloadedNames().begin();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(downloadQuestionDefaults, QStringList{QStringLiteral("不保存(&N)")});

    answering = answerDownloadQuestions(true, asked);
    asked = 0;
    writeSiteFile("dl/click.htm", clickPage("location.href = '/__fault/attachment=e.zip/files/auto/e.zip'"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/click.htm")));
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载“e.zip”")); })) << statusText().toStdString();
    EXPECT_EQ(asked, 0);
    // Another click on the same page: one more file, as a browser saves it.
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("已下载“e (1).zip”")); }))
        << statusText().toStdString();
    EXPECT_EQ(asked, 0);

    // One click, two files: the second is asked about, and as the user clicked for it, 保存 is what
    // Enter answers; a program after a click, and a page that downloads by itself, get 不保存.
    downloadQuestionDefaults.clear();
    writeSiteFile("dl/two.htm", clickPage(framesFor({"f.zip", "e.zip"})));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/two.htm")));
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return downloadedNames() == std::set<std::string>{"e.zip", "e (1).zip", "f.zip", "e (2).zip"}; }))
        << downloadedNames().size();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(downloadQuestionDefaults, QStringList{QStringLiteral("保存(&S)")});

    // Launchers by name, by the type the desktop gives the name, by the server's type and by their
    // bytes under a harmless name: each asked about after a click all the same.
    const std::string entry = "[Desktop Entry]\nType=Application\nExec=sh -c true\n";
    writeSiteFile("files/auto/k.kdelnk", entry);
    writeSiteFile("files/auto/launch.jnlp", "<jnlp></jnlp>");
    writeSiteFile("files/auto/notes.txt", entry);
    const std::pair<std::string, std::string> launchers[] = {
        {"a.desktop", "/__fault/attachment=a.desktop/files/auto/a.desktop"},
        {"k.kdelnk", "/__fault/attachment=k.kdelnk/files/auto/k.kdelnk"},
        {"launch.jnlp", "/__fault/attachment=launch.jnlp/files/auto/launch.jnlp"},
        {"notes.txt", "/__fault/attachment=notes.txt/files/auto/notes.txt"},
    };
    for (const auto& [name, path] : launchers) {
        SCOPED_TRACE(name);
        const int before = asked;
        writeSiteFile("dl/launcher.htm", clickPage("location.href = '" + path + "'"));
        ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/launcher.htm")));
        clickCentre(main());
        ASSERT_TRUE(waitFor([&, name = name] { return downloadedNames().count(name) == 1; }));
        EXPECT_EQ(asked, before + 1);
        EXPECT_EQ(downloadQuestionDefaults.value(asked - 1), QStringLiteral("不保存(&N)"));
    }
}

// A click grants a download to the page that was clicked, for its own origin, until it goes to
// another document: a page reached by the click (here of another origin), a frame of another origin
// in the clicked page, and a page of the same origin that the click led to all ask.
TEST_F(BrowserWindowTest, AClickGrantsNoDownloadToAnotherDocumentOrOrigin) {
    std::filesystem::remove_all(downloads());
    writeSiteFile("files/auto/g.zip", "file g.zip");
    const QUrl site(siteAddress("/"));
    const std::string other = "http://localhost:" + std::to_string(site.port());
    writeSiteFile("dl/later.htm", "<!DOCTYPE html><html><body><script>setTimeout(function () {"
                                  "location.href = '/__fault/attachment=g.zip/files/auto/g.zip'; }, 300);</script></body></html>");
    writeSiteFile("dl/leave.htm", clickPage("location.href = '" + other + "/dl/later.htm'"));
    writeSiteFile("dl/stay.htm", clickPage("location.href = '/dl/later.htm'"));
    writeSiteFile("dl/framed.htm", "<!DOCTYPE html><html><body style='margin:0'><iframe style='border:0;width:100%;height:300px'"
                                   " src='" + other + "/dl/later.htm'></iframe></body></html>");
    int asked = 0;
    downloadQuestionDefaults.clear();
    const auto answering = answerDownloadQuestions(false, asked);
    for (const std::string page : {"/dl/leave.htm", "/dl/stay.htm", "/dl/framed.htm"}) {
        SCOPED_TRACE(page);
        const int before = asked;
        ASSERT_TRUE(showAndLoad(main(), siteAddress(page)));
        clickCentre(main());
        ASSERT_TRUE(waitFor([&] { return asked == before + 1; }, 10000)) << statusText().toStdString();
        EXPECT_EQ(downloadQuestionDefaults.value(before), QStringLiteral("不保存(&N)")) << "the user did not ask for it";
    }
    EXPECT_TRUE(downloadedNames().empty());
}

// A file over the size limit is stopped and removed, whether or not the server names its length.
TEST_F(BrowserWindowTest, ADownloadOverTheSizeLimitIsStoppedAndSaysSo) {
    std::filesystem::remove_all(downloads());
    int asked = 0;
    const auto answering = answerDownloadQuestions(true, asked);
    const qint64 limit = DownloadManager::sizeLimit();
    DownloadManager::setSizeLimit(200000);
    const auto restoreLimit = qScopeGuard([limit] { DownloadManager::setSizeLimit(limit); });  // even on failure
    writeSiteFile("files/big.zip", bytesOf(300000, 'b'));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/files/big.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("“big.zip”没有保存")); }))
        << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("“big.zip”没有保存：超过下载大小上限 195.3 KB"));
    EXPECT_TRUE(waitFor([&] { return downloadedNames().empty(); }));

    main().setAddress(siteAddress("/__fault/endless/files/big.bin"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("“big.bin”没有保存")); }))
        << statusText().toStdString();
    EXPECT_EQ(statusText(), QStringLiteral("“big.bin”没有保存：超过下载大小上限 195.3 KB"));
    EXPECT_TRUE(waitFor([&] { return downloadedNames().empty(); }));
}

// The largest size any file had while `until` was false, of those whose names start with a place's
// prefix in that place's folder, looked at every few milliseconds.
using FilePlace = std::pair<std::filesystem::path, std::string>;
qint64 largestWhile(const std::vector<FilePlace>& places, const std::function<bool()>& until, int timeoutMs) {
    qint64 largest = 0;
    QElapsedTimer timer;
    timer.start();
    while (!until() && timer.elapsed() < timeoutMs) {
        std::error_code ignored;
        for (const auto& [folder, prefix] : places)
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                if (entry.path().filename().string().rfind(prefix, 0) == 0)
                    largest = std::max<qint64>(largest, qint64(entry.file_size(ignored)));
        QTest::qWait(5);
    }
    return largest;
}

// The limit holds as the bytes arrive, at loopback speed: a download that never ends is stopped
// within a few of the engine's writes of the limit, whether the user said 保存 or is still being
// asked (the engine downloads into a hidden staging file of its own meanwhile); the staging file
// goes with it, and the question closes by itself.
TEST_F(BrowserWindowTest, NoDownloadGrowsFarPastTheSizeLimitAskedOrNot) {
    std::filesystem::remove_all(downloads());
    const qint64 limit = DownloadManager::sizeLimit();
    const qint64 testLimit = 8 * 1024 * 1024, slack = 2 * 1024 * 1024;
    DownloadManager::setSizeLimit(testLimit);
    const auto restoreLimit = qScopeGuard([limit] { DownloadManager::setSizeLimit(limit); });
    const std::string tooLarge = "“endless.bin”没有保存：超过下载大小上限 8.0 MB";

    // The engine's staging files: in the data folder (Qt WebEngine 6.4), or the download or the
    // temporary folder (6.8).
    const std::vector<FilePlace> staging{{home / ".local" / "share", ".org.chromium.Chromium."},
                                         {QDir::tempPath().toStdString(), ".org.chromium.Chromium."},
                                         {downloads(), ".org.chromium.Chromium."}};
    for (const auto& place : staging) std::filesystem::create_directories(place.first);
    const auto stagingFiles = [&] {
        int count = 0;
        std::error_code ignored;
        for (const auto& [folder, prefix] : staging)
            for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
                count += entry.path().filename().string().rfind(prefix, 0) == 0;
        return count;
    };
    // At 50 MB/s, a fast network's speed (bounded so that a fault here cannot fill the disk within
    // the test's wait).
    writeSiteFile("dl/click-endless.htm", clickPage("location.href = '/__fault/endless,rate=50000000/files/endless.bin'"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dl/click-endless.htm")));
    clickCentre(main());
    std::vector<FilePlace> written = staging;
    written.emplace_back(downloads(), "endless.bin");
    const qint64 saved = largestWhile(written, [&] {
        return statusText().toStdString() == tooLarge;
    }, 30000);
    ASSERT_EQ(statusText().toStdString(), tooLarge);
    EXPECT_LE(saved, testLimit + slack) << "a file written far past the limit";
    EXPECT_TRUE(waitFor([&] { return downloadedNames().empty(); }));
    EXPECT_TRUE(waitFor([&] { return stagingFiles() == 0; })) << "the staging file goes with the download";

    // Asked, and not answered: the question goes away as the staging file passes the limit.
    // At 4 MB/s: the engine has staged less than the limit when the question comes.
    writeSiteFile("dl/auto-endless.htm", "<!DOCTYPE html><html><body><script>"
                                         "location.href = '/__fault/endless,rate=4000000/files/asked.bin';</script></body></html>");
    const std::string askedTooLarge = "“asked.bin”没有保存：超过下载大小上限 8.0 MB";
    statusPane()->clear();
    // The question is never answered, unless the client fails to end it: then, after the wait,
    // 不保存, so that the test ends (and fails) rather than waits for ever under the question.
    int asked = 0;
    const auto lastResort = answerDownloadQuestions(false, asked);
    lastResort->stop();
    QTimer::singleShot(30000, lastResort.get(), [timer = lastResort.get()] { timer->start(50); });
    QTimer counting;
    bool questionSeen = false;
    QObject::connect(&counting, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        questionSeen = questionSeen || (box && box->windowTitle() == QStringLiteral("下载文件"));
    });
    counting.start(1);
    main().setAddress(siteAddress("/dl/auto-endless.htm"));
    const qint64 staged = largestWhile(staging, [&] {
        return statusText().toStdString() == askedTooLarge;
    }, 30000);
    ASSERT_EQ(statusText().toStdString(), askedTooLarge);
    EXPECT_EQ(asked, 0) << "the client ended the question itself";
    EXPECT_TRUE(questionSeen) << "the user was asked (the page downloaded by itself)";
    EXPECT_LE(staged, testLimit + slack) << "staged far past the limit while asked";
    EXPECT_TRUE(waitFor([] { return QApplication::activeModalWidget() == nullptr; })) << "the question closed";
    EXPECT_TRUE(waitFor([&] { return stagingFiles() == 0; })) << "the staging file goes with the download";
    EXPECT_TRUE(downloadedNames().empty());
}

// Another account that can write to the download folder could plant a link under the name the
// engine writes its partial file under: the client would write where the link points (here, a
// private file of the user's, which it would empty). Such a folder is refused.
TEST_F(BrowserWindowTest, ADownloadFolderOtherAccountsCanWriteIsRefused) {
    std::filesystem::remove_all(downloads());
    std::filesystem::create_directories(downloads());
    std::filesystem::permissions(downloads(), std::filesystem::perms::all);
    const auto privateFolder = test::makeScratchDir("private");
    const auto secret = privateFolder / "secret.txt";
    std::ofstream(secret) << "the user's own";
    // The other account plants a link under every name the engine may write first.
    ASSERT_TRUE(test::otherAccountManages([&] {
        return symlink(secret.c_str(), (downloads() / "small.zip.part").c_str()) == 0 &&
               symlink((privateFolder / "chosen.txt").c_str(), (downloads() / "small.zip").c_str()) == 0;
    })) << "the other account could not plant its links";
    int asked = 0;
    const auto answering = answerDownloadQuestions(true, asked);
    writeSiteFile("files/small.zip", "small");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/newwin/links.htm")));
    main().setAddress(siteAddress("/files/small.zip"));
    ASSERT_TRUE(waitFor([&] { return statusText().startsWith(QStringLiteral("无法下载")) ||
                                     statusText().startsWith(QStringLiteral("已下载")); }))
        << statusText().toStdString();
    EXPECT_EQ(statusText(),
              QStringLiteral("无法下载“small.zip”：其他帐户也能写入下载文件夹 %1（或它所在的文件夹），请改为只有您能写入")
                  .arg(QString::fromStdString(downloads().string())));
    EXPECT_EQ(fileText(secret), "the user's own");
    EXPECT_FALSE(std::filesystem::exists(privateFolder / "chosen.txt"));
    std::filesystem::remove_all(downloads());
    std::filesystem::remove_all(privateFolder);
}

// --- Context menu -------------------------------------------------------------------------------

QStringList entriesOf(QMenu* menu) {
    QStringList entries;
    for (QAction* action : menu->actions())
        if (!action->isSeparator()) entries.append(action->text() + (action->isEnabled() ? "" : " (off)"));
    return entries;
}

QMenu* openContextMenu(BrowserView& browser, QPointF at) {
    clickAt(browser.webView(), at, Qt::RightButton);
    QMenu* menu = nullptr;
    waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 10000);
    return menu;
}

TEST_F(BrowserWindowTest, TheContextMenuHoldsOnlyEntriesThatWorkInChinese) {
    SystemPrograms system({"http", "https"});
    writeSiteFile("menu/page.htm", blocksPage({fill("href='/menu/next.htm'"), "plain text"}));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/menu/page.htm")));

    QMenu* menu = openContextMenu(main(), QPointF(300, 70));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{"后退 (off)", "前进 (off)", "重新加载", "复制 (off)", "全选"}));
    menu->close();

    menu = openContextMenu(main(), QPointF(300, 20));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{"后退 (off)", "前进 (off)", "重新加载", "复制 (off)", "全选",
                                            "复制链接地址", "在系统浏览器中打开链接"}));
    menu->actions().at(menu->actions().size() - 2)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), siteAddress("/menu/next.htm"));
    menu->actions().last()->trigger();
    EXPECT_EQ(system.opened, QStringList{siteAddress("/menu/next.htm")});
    menu->close();
}

// Reads a value of the page in the browser's main world; empty when the page gives no answer.
QString pageValue(BrowserView& browser, const QString& script) {
    const auto answer = std::make_shared<std::optional<QString>>();
    browser.webView()->page()->runJavaScript(script, [answer](const QVariant& v) { *answer = v.toString(); });
    waitFor([&] { return answer->has_value(); });
    return answer->value_or(QString());
}

// In a text field the menu is the editing menu, each entry enabled as it applies and each working.
TEST_F(BrowserWindowTest, TheContextMenuInATextFieldIsTheEditingMenu) {
    writeSiteFile("menu/field.htm", blocksPage({"<input id='f' style='width:400px;height:36px;font-size:20px'>"}));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/menu/field.htm")));
    const QPointF inField(200, 20);
    const auto field = [&] { return pageValue(main(), "document.getElementById('f').value"); };
    const auto choose = [&](const QString& entry) {
        QMenu* menu = openContextMenu(main(), inField);
        ASSERT_NE(menu, nullptr) << entry.toStdString();
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == entry) chosen = action;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        ASSERT_TRUE(chosen->isEnabled()) << entry.toStdString();
        chosen->trigger();
        menu->close();
    };

    // The user clicks into the field first. The page may miss a press that comes right after
    // the load, so the click is repeated until the field has the focus.
    EXPECT_TRUE(waitFor([&] {
        clickAt(main().webView(), inField);
        return pageValue(main(), "document.activeElement.id") == QStringLiteral("f");
    }, 10000));
    QApplication::clipboard()->setText(QStringLiteral("粘贴的字"));
    QMenu* menu = openContextMenu(main(), inField);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{"撤销 (off)", "重做 (off)", "剪切 (off)", "复制 (off)", "粘贴",
                                            "删除 (off)", "全选 (off)"}));
    menu->close();

    choose(QStringLiteral("粘贴"));
    EXPECT_TRUE(waitFor([&] { return field() == QStringLiteral("粘贴的字"); })) << field().toStdString();
    pageValue(main(), "document.getElementById('f').select(); 'selected'");
    menu = openContextMenu(main(), inField);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entriesOf(menu), (QStringList{"撤销", "重做 (off)", "剪切", "复制", "粘贴", "删除", "全选"}));
    EXPECT_TRUE(menu->grab().save(QString::fromStdString((test::binaryDir() / "browser_editing_menu.png").string())));
    menu->close();

    QApplication::clipboard()->setText(QStringLiteral("other"));
    choose(QStringLiteral("剪切"));
    EXPECT_TRUE(waitFor([&] { return field().isEmpty(); })) << field().toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("粘贴的字"));
    choose(QStringLiteral("撤销"));
    EXPECT_TRUE(waitFor([&] { return field() == QStringLiteral("粘贴的字"); })) << field().toStdString();
    choose(QStringLiteral("全选"));
    choose(QStringLiteral("删除"));
    EXPECT_TRUE(waitFor([&] { return field().isEmpty(); })) << field().toStdString();
}

// --- Keys, find bar, zoom, print ------------------------------------------------------------------

// The text size chosen for a site is the size its pages show at in a new window too (as after a
// restart: it is kept in the user's data folder), and only on that site.
TEST_F(BrowserWindowTest, TheTextSizeChosenForASiteIsKeptAcrossWindowsAndRestarts) {
    writeSiteFile("zoom/a.htm", blocksPage({"a"}));
    writeSiteFile("zoom/b.htm", blocksPage({"b"}));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/zoom/a.htm")));
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_Equal, Qt::ControlModifier);
    ASSERT_NEAR(main().zoomFactor(), 1.25, 0.001);

    SetUp();  // a new window, with a new browser, as at the next start
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/zoom/b.htm")));
    EXPECT_TRUE(waitFor([&] { return std::abs(main().zoomFactor() - 1.25) < 0.001; })) << main().zoomFactor();
    const QUrl site(siteAddress("/"));
    ASSERT_TRUE(showAndLoad(main(), QStringLiteral("http://localhost:%1/zoom/a.htm").arg(site.port())));
    EXPECT_TRUE(waitFor([&] { return std::abs(main().zoomFactor() - 1.0) < 0.001; })) << "another site: 100 %";
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/zoom/a.htm")));
    EXPECT_TRUE(waitFor([&] { return std::abs(main().zoomFactor() - 1.25) < 0.001; }));
    key(Qt::Key_0, Qt::ControlModifier);  // back to 100 %: nothing kept for the site any more
    SetUp();
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/zoom/b.htm")));
    waitFor([] { return false; }, 300);
    EXPECT_NEAR(main().zoomFactor(), 1.0, 0.001);
}

// A page that never answers keeps loading until the user stops it: Esc, or 停止 in the page's menu
// (there only while a page loads). The page shown before stays.
TEST_F(BrowserWindowTest, EscAndStopInThePageMenuStopALoadThatNeverAnswers) {
    for (const bool byMenu : {false, true}) {
        SCOPED_TRACE(byMenu ? "停止" : "Esc");
        const std::string shown = byMenu ? "/menu/before-menu.htm" : "/menu/before-esc.htm";
        writeSiteFile(shown.substr(1), blocksPage({"plain text"}));
        ASSERT_TRUE(showAndLoad(main(), siteAddress(shown)));
        QMenu* menu = openContextMenu(main(), QPointF(300, 70));
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(entriesOf(menu).contains(QStringLiteral("停止"))) << "nothing loads";
        menu->close();
        main().setAddress(siteAddress(byMenu ? "/__fault/stall=head/menu/menu.htm" : "/__fault/stall=head/menu/esc.htm"));
        ASSERT_TRUE(waitFor([&] { return main().isLoading(); }));
        if (byMenu) {
            menu = openContextMenu(main(), QPointF(300, 70));
            ASSERT_NE(menu, nullptr);
            QAction* stop = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("停止")) stop = action;
            ASSERT_NE(stop, nullptr) << entriesOf(menu).join(' ').toStdString();
            stop->trigger();
            menu->close();
        } else {
            key(Qt::Key_Escape);
        }
        EXPECT_TRUE(waitFor([&] { return !main().isLoading(); }));
        EXPECT_EQ(pageValue(main(), "location.href"), siteAddress(shown)) << "the page shown before stays";
    }
}

TEST_F(BrowserWindowTest, KeysReloadGoBackAndForwardAndZoomTheMainBrowser) {
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/keys/first.htm")));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/keys/second.htm")));
    const auto countOf = [](const std::string& path) {
        const auto paths = contentSite->requestedPaths();
        return std::count(paths.begin(), paths.end(), path);
    };
    for (const auto& [k, modifiers] : {std::pair{int(Qt::Key_F5), Qt::KeyboardModifiers()},
                                       std::pair{int(Qt::Key_R), Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        const auto before = countOf("/keys/second.htm");
        key(k, modifiers);
        EXPECT_TRUE(waitFor([&] { return countOf("/keys/second.htm") > before; })) << "reload by key " << k;
    }
    key(Qt::Key_Left, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return main().address() == siteAddress("/keys/first.htm"); }));
    key(Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(waitFor([&] { return main().address() == siteAddress("/keys/second.htm"); }));

    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        double zoom;
    } zooms[] = {{Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 1.1}, {Qt::Key_Equal, Qt::ControlModifier, 1.25},
                 {Qt::Key_Minus, Qt::ControlModifier, 1.1}, {Qt::Key_Minus, Qt::ControlModifier, 1.0},
                 {Qt::Key_Minus, Qt::ControlModifier, 0.9}, {Qt::Key_0, Qt::ControlModifier, 1.0}};
    for (const auto& z : zooms) {
        key(z.key, z.modifiers);
        EXPECT_NEAR(main().zoomFactor(), z.zoom, 0.001) << "after key " << z.key;
    }
}

TEST_F(BrowserWindowTest, CtrlFOpensTheFindBarThatCountsMatchesAndEscClosesIt) {
    writeSiteFile("find/page.htm",
                  "<html><body><p>apple pear apple plum apple</p><div style='height:3000px'></div></body></html>");
    writeSiteFile("find/other.htm", "<html><body><p>apple</p></body></html>");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/find/page.htm")));
    key(Qt::Key_F, Qt::ControlModifier);
    FindBar* bar = main().findBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    QTest::keyClicks(bar->textField(), QStringLiteral("apple"));
    EXPECT_TRUE(waitFor([&] { return bar->resultText() == QStringLiteral("第 1/3 个"); })) << bar->resultText().toStdString();
    QTest::keyClick(bar->textField(), Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return bar->resultText() == QStringLiteral("第 2/3 个"); })) << bar->resultText().toStdString();
    QTest::keyClick(bar->textField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_TRUE(waitFor([&] { return bar->resultText() == QStringLiteral("第 1/3 个"); })) << bar->resultText().toStdString();

    // Its buttons are Tab stops, in the order they show.
    const auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    for (const auto& [modifiers, expected] : {std::pair{Qt::KeyboardModifiers(), "findPrevious"},
                                             std::pair{Qt::KeyboardModifiers(), "findNext"},
                                             std::pair{Qt::KeyboardModifiers(), "findClose"},
                                             std::pair{Qt::KeyboardModifiers(Qt::ShiftModifier), "findNext"},
                                             std::pair{Qt::KeyboardModifiers(Qt::ShiftModifier), "findPrevious"},
                                             std::pair{Qt::KeyboardModifiers(Qt::ShiftModifier), "findText"}}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        EXPECT_EQ(focusName(), QLatin1String(expected));
    }

    bar->textField()->clear();
    QTest::keyClicks(bar->textField(), QStringLiteral("cherry"));
    EXPECT_TRUE(waitFor([&] { return bar->resultText() == QStringLiteral("无匹配"); })) << bar->resultText().toStdString();
    QTest::keyClick(bar->textField(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());

    // The keyboard is the page's again: Page Down scrolls it.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == main().webView() || main().webView()->isAncestorOf(focus)) << focus->metaObject()->className();
    // The page learns of its focus a moment later (a busy machine takes longer), as a person's next
    // key comes a moment later.
    EXPECT_TRUE(waitFor([&] { return pageValue(main(), "String(document.hasFocus())") == QLatin1String("true"); }, 10000));
    // On a busy machine the renderer can take the first key before it has taken the focus back, and
    // let it go by: the key is pressed again until the page scrolls, as a person would.
    const auto scrolled = [&] { return pageValue(main(), "String(window.scrollY)").toInt() > 0; };
    for (int press = 0; press < 5 && !scrolled(); ++press) {
        QTest::keyClick(focus, Qt::Key_PageDown);
        waitFor(scrolled, 2000);
    }
    EXPECT_TRUE(scrolled());

    // Another page clears the count of the last one.
    key(Qt::Key_F, Qt::ControlModifier);
    bar->textField()->setText(QStringLiteral("apple"));
    EXPECT_TRUE(waitFor([&] { return bar->resultText() == QStringLiteral("第 1/3 个"); })) << bar->resultText().toStdString();
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/find/other.htm")));
    EXPECT_EQ(bar->resultText(), QString());
    QTest::keyClick(bar->textField(), Qt::Key_Escape);
}

// --- A window whose panels cover the main browser, as the main window's do ------------------------

// The main browser, a panel without a browser (the music panel's kind) and one with a browser
// (the web-TV panel's kind) over it, declared in the stacking order of the main window.
FormDecl panelWindowForm() {
    using K = ControlKind;
    return FormDecl{
        .name = "PanelWindow",
        .title = "Quillmere",
        .outerWidth = 800,
        .outerHeight = 600,
        .controls =
            {
                {.name = "main", .kind = K::Browser, .geometry = {10, 10, 620, 384}},
                {.name = "music", .kind = K::GroupBox, .geometry = {10, 10, 620, 384}, .visible = false},
                {.name = "musicHide", .kind = K::Button, .parent = "music", .geometry = {490, 351, 56, 24}, .caption = "隐藏"},
                {.name = "tv", .kind = K::GroupBox, .geometry = {10, 10, 620, 384}, .visible = false},
                {.name = "tvBrowser", .kind = K::Browser, .parent = "tv", .geometry = {6, 16, 608, 330}},
            },
    };
}

TEST(PanelWindow, KeysActOnTheBrowserTheUserSeesAndNeverOnACoveredOne) {
    FormWindow window(panelWindowForm(), [](const Event&) { return true; });
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto& main = *qobject_cast<BrowserView*>(window.control("main")->widget.data());
    auto& tv = *qobject_cast<BrowserView*>(window.control("tvBrowser")->widget.data());
    QWidget* musicPanel = window.control("music")->widget;
    QWidget* tvPanel = window.control("tv")->widget;
    const auto countOf = [](const std::string& path) {
        const auto paths = contentSite->requestedPaths();
        return std::count(paths.begin(), paths.end(), path);
    };
    const auto key = [&](int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&window, Qt::Key(k), modifiers);
    };
    writeSiteFile("shown/main.htm", "<html><body>main page</body></html>");
    writeSiteFile("shown/tv.htm", "<html><body>tv page</body></html>");
    tvPanel->show();
    ASSERT_TRUE(showAndLoad(tv, siteAddress("/shown/tv.htm")));
    tvPanel->hide();
    ASSERT_TRUE(showAndLoad(main, siteAddress("/shown/main.htm")));

    // The web-TV panel over the main browser: the keys act on its browser.
    tvPanel->show();
    const auto tvLoads = countOf("/shown/tv.htm");
    const auto mainLoads = countOf("/shown/main.htm");
    key(Qt::Key_F5);
    EXPECT_TRUE(waitFor([&] { return countOf("/shown/tv.htm") > tvLoads; }));
    key(Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(tv.zoomFactor(), 1.1, 0.001);
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_NE(tv.findBar(), nullptr);
    EXPECT_TRUE(tv.findBar()->isVisible());
    EXPECT_TRUE(tv.findBar()->textField()->hasFocus());
    QTest::keyClick(tv.findBar()->textField(), Qt::Key_Escape);
    tvPanel->hide();

    // The music panel has no browser: the keys do nothing, least of all to the page under it.
    musicPanel->show();
    key(Qt::Key_F5);
    key(Qt::Key_Equal, Qt::ControlModifier);
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(main.findBar(), nullptr);
    EXPECT_NEAR(main.zoomFactor(), 1.0, 0.001);
    musicPanel->hide();

    // Uncovered, the main browser takes them again.
    key(Qt::Key_F5);
    EXPECT_TRUE(waitFor([&] { return countOf("/shown/main.htm") > mainLoads; }));
    QTest::qWait(500);  // a reload asked for under the music panel would have arrived by now too
    EXPECT_EQ(countOf("/shown/main.htm"), mainLoads + 1);
    EXPECT_NEAR(main.zoomFactor(), 1.0, 0.001);
}

// --- Loading ------------------------------------------------------------------------------------

// The pointer moved as the user's hand moves it (the page sets its cursors on the window only for
// real pointer moves).
void movePointerTo(QWidget* widget, QPoint at) {
    const QPoint global = widget->mapToGlobal(at);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y())});
    QTest::qWait(200);
}

Qt::CursorShape overrideShape() {
    return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}

// A slow site: while the main browser loads, the busy cursor shows over the page (over a link of
// the old page too) and the load's progress in the status bar, beside the downloads' pane, whose
// text stays. Away from the page the cursor is the usual one.
TEST_F(BrowserWindowTest, WhileThePageLoadsTheCursorIsBusyAndTheStatusBarShowsProgress) {
    FixtureServer slowSite(contentSite->root(), 3000);
    writeSiteFile("loading/page.htm", blocksPage({fill("href='/loading/page.htm'")}));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/loading/page.htm")));
    statusPane()->setText(QStringLiteral("已下载 a.zip"));  // stands for a download's line
    auto* progress = window_->findChild<QProgressBar*>(QStringLiteral("loadProgress"));
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible());
    QWebEngineView* view = main().webView();
    movePointerTo(view, QPoint(300, 200));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    bool finished = false;
    const auto connection = QObject::connect(&main(), &BrowserView::loadFinished, [&](bool) { finished = true; });
    main().setAddress(QString::fromStdString(slowSite.baseUrl() + "/loading/page.htm"));
    EXPECT_TRUE(waitFor([&] { return progress->isVisible(); }, 2000));
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    EXPECT_EQ(statusText(), QStringLiteral("已下载 a.zip"));
    EXPECT_TRUE(window_->grab().save(QString::fromStdString((test::binaryDir() / "browser_loading.png").string())));
    movePointerTo(view, QPoint(300, 20));  // over the old page's link, which asks for a hand
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    movePointerTo(statusPane(), QPoint(20, 5));  // away from the page
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    movePointerTo(view, QPoint(300, 200));
    EXPECT_EQ(overrideShape(), Qt::BusyCursor);
    EXPECT_FALSE(finished) << "the slow site answered early; the checks above saw nothing";

    ASSERT_TRUE(waitFor([&] { return finished; }));
    QObject::disconnect(connection);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(statusText(), QStringLiteral("已下载 a.zip"));
}

// Answers the print dialog once it shows: prints to a PDF file, or cancels when pdf is empty.
void answerPrintDialog(const QString& pdf, bool* seen) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, pdf, seen] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        *seen = true;
        poll->deleteLater();
        if (pdf.isEmpty()) {
            dialog->reject();
            return;
        }
        // With no printer installed the dialog offers printing to a file; its file field decides.
        if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) file->setText(pdf);
        dialog->printer()->setOutputFileName(pdf);
        dialog->accept();
    });
    poll->start(50);
}

// Both ways of asking: Ctrl+P in the window and window.print() from a click in the page.
TEST_F(BrowserWindowTest, CtrlPAndWindowPrintPrintThroughThePrintDialog) {
    writeSiteFile("print/page.htm", clickPage("window.print()"));
    for (const bool fromPage : {false, true}) {
        SCOPED_TRACE(fromPage ? "window.print()" : "Ctrl+P");
        ASSERT_TRUE(showAndLoad(main(), siteAddress("/print/page.htm")));
        const auto folder = test::makeScratchDir("print");
        const QString pdf = QString::fromStdString((folder / "page.pdf").string());
        bool seen = false;
        answerPrintDialog(pdf, &seen);
        if (fromPage)
            clickCentre(main());
        else
            key(Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return seen; }, 10000));
        EXPECT_TRUE(waitFor([&] { return fileText(folder / "page.pdf").rfind("%PDF", 0) == 0; }));
        std::filesystem::remove_all(folder);
    }
}

// A page's title is no path: printed to a file, the page goes where its title as a download name
// says, in the download folder, whatever the title holds.
TEST_F(BrowserWindowTest, APrintedPageIsProposedInTheDownloadFolderUnderItsTitleAsASafeName) {
    std::filesystem::remove_all(downloads());
    std::filesystem::remove_all(home / ".." / "outside");
    writeSiteFile("print/titled.htm", "<!DOCTYPE html><html><head><title>../outside/chosen.pdf</title></head>"
                                      "<body style='margin:0'><div style='position:fixed;inset:0' "
                                      "onclick='window.print()'>print</div></body></html>");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/print/titled.htm")));
    QString proposed, field;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll->deleteLater();
        proposed = dialog->printer()->outputFileName();
        if (auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"))) field = file->text();
        dialog->accept();  // the user's one Enter
    });
    poll->start(50);
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return !proposed.isEmpty(); }, 10000));
    const QString expected = QString::fromStdString((downloads() / "chosen.pdf").string());
    EXPECT_EQ(proposed, expected);
    EXPECT_EQ(field, expected);
    EXPECT_TRUE(waitFor([&] { return fileText(downloads() / "chosen.pdf").rfind("%PDF", 0) == 0; }));
    EXPECT_FALSE(std::filesystem::exists(home / ".." / "outside"));
}

// --- Chinese ------------------------------------------------------------------------------------

// What the user saw of a page's dialog.
struct SeenDialog {
    QString title, text;
    bool plainText = false;
    bool offersStop = false;
};

// Answers each page dialog as it comes up: 确定, with promptAnswer in a prompt's field, and the
// box that stops the page's dialogs ticked when it is offered and stop is set.
std::unique_ptr<QTimer> answerPageDialogs(std::vector<SeenDialog>& seen, bool stop, const QString& promptAnswer = {}) {
    auto poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [&seen, stop, promptAnswer] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        auto* check = dialog->findChild<QCheckBox*>();
        if (check && stop) check->setChecked(true);
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            seen.push_back({box->windowTitle(), box->text(), box->textFormat() == Qt::PlainText, check != nullptr});
            box->button(QMessageBox::Ok)->click();
            return;
        }
        auto* label = dialog->findChild<QLabel*>();
        auto* field = dialog->findChild<QLineEdit*>();
        if (!label || !field) return;
        seen.push_back({dialog->windowTitle(), label->text(), label->textFormat() == Qt::PlainText, check != nullptr});
        field->setText(promptAnswer);
        dialog->accept();
    });
    poll->start(50);
    return poll;
}

QString pageTitleOf(BrowserView& browser) { return browser.webView()->page()->title(); }

TEST_F(BrowserWindowTest, JavaScriptDialogsAreTitledWithThePagesOriginAndQtSpeaksChinese) {
    writeSiteFile("dialog/alert.htm", clickPage("alert('你好')"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dialog/alert.htm")));
    QString title, text, button;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [&, poll] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        title = box->windowTitle();
        text = box->text();
        button = box->button(QMessageBox::Ok)->text();
        poll->deleteLater();
        box->button(QMessageBox::Ok)->click();
    });
    poll->start(50);
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return !title.isEmpty(); }, 10000));
    const QUrl site(siteAddress("/"));
    EXPECT_EQ(title, QStringLiteral("%1:%2 显示").arg(site.host()).arg(site.port()));
    EXPECT_EQ(text, QStringLiteral("你好"));
    EXPECT_EQ(button, QStringLiteral("确定"));

    // Qt WebEngine's own texts, and the engine's messages inside pages.
    EXPECT_EQ(main().webView()->page()->action(QWebEnginePage::Back)->text(), QStringLiteral("后退"));
    QString message;
    main().webView()->page()->runJavaScript(
        "var i = document.createElement('input'); i.required = true; i.validationMessage",
        [&](const QVariant& result) { message = result.toString(); });
    ASSERT_TRUE(waitFor([&] { return !message.isEmpty(); }));
    EXPECT_EQ(message, QStringLiteral("请填写此字段。"));
}

// A page's words show as the characters they are, in a dialog titled with its origin; a page
// that shows dialog after dialog is offered, from its third, a box that stops them all.
TEST_F(BrowserWindowTest, PageDialogsShowPlainTextAndAPageThatKeepsShowingThemCanBeStopped) {
    const QUrl site(siteAddress("/"));
    const QString title = QStringLiteral("%1:%2 显示").arg(site.host()).arg(site.port());
    writeSiteFile("dialog/prompt.htm", clickPage("document.title = prompt('<b>名字</b><a href=x>y</a>', 'd')"));
    writeSiteFile("dialog/loop.htm",
                  clickPage("for (var i = 0; i < 40; i++) alert('<i>' + i + '</i>');"
                            "document.title = 'done ' + confirm('c') + ' ' + prompt('p', 'd')"));
    std::vector<SeenDialog> seen;
    auto answering = answerPageDialogs(seen, false, QStringLiteral("答案"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dialog/prompt.htm")));
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("答案"); }, 10000));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, title);
    EXPECT_EQ(seen[0].text, QStringLiteral("<b>名字</b><a href=x>y</a>"));
    EXPECT_TRUE(seen[0].plainText);
    EXPECT_FALSE(seen[0].offersStop);

    // The loop: dialogs go on without the box until a few have shown; ticked, nothing more shows
    // and the page's confirm and prompt are answered "取消".
    answering.reset();
    seen.clear();
    const auto stopping = answerPageDialogs(seen, true);
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dialog/loop.htm")));
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("done false null"); }, 20000))
        << seen.size() << " dialogs seen";
    // The prompt above was this page's first dialog: the loop's first alert is its second, and the
    // second alert offers the box.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].offersStop);
    EXPECT_TRUE(seen[1].offersStop);
    EXPECT_EQ(seen[1].text, QStringLiteral("<i>1</i>"));
    for (const SeenDialog& dialog : seen) EXPECT_TRUE(dialog.plainText && dialog.title == title);
}

// The stop belongs to the view, not to one origin: a page that hops between two hosts of its own
// (127.0.0.1 and localhost, one server) is stopped once for all of them. The page's own way back to
// the content site lets nothing show again; the user's own load of a content-site page does.
TEST_F(BrowserWindowTest, StoppedDialogsStayStoppedWhicheverHostAsks) {
    const QUrl site(siteAddress("/"));
    const std::string port = std::to_string(site.port());
    writeSiteFile("dialog/hop.htm",
                  "<html><body><script>var n = +location.search.slice(3) || 0;"
                  "alert('a' + n); alert('b' + n); document.title = 'round ' + n;"
                  "if (n < 6) location.href = (location.hostname == '127.0.0.1' ? 'http://localhost:" + port +
                      "' : 'http://127.0.0.1:" + port + "') + '/dialog/hop.htm?n=' + (n + 1);"
                  "</script></body></html>");
    writeSiteFile("dialog/once.htm", "<html><body><script>alert('again'); document.title = 'once';</script></body></html>");
    std::vector<SeenDialog> seen;
    const auto stopping = answerPageDialogs(seen, true);
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dialog/hop.htm")));
    ASSERT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("round 6"); }, 30000))
        << seen.size() << " dialogs seen, title " << pageTitleOf(main()).toStdString();
    // Two dialogs, then the third (the first on localhost) offers the box, and it is ticked.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[2].offersStop);
    EXPECT_EQ(seen[2].title, QStringLiteral("localhost:%1 显示").arg(site.port()));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/dialog/once.htm")));
    ASSERT_TRUE(waitFor([&] { return seen.size() == 4u; }, 10000)) << "the user's own load lets a dialog show";
    EXPECT_EQ(seen[3].text, QStringLiteral("again"));
}

// A page that asks for the user's location or leave to notify hears "no" at once; a page of the
// content site may write to the clipboard after a click (its 复制 button), one of another site not.
TEST_F(BrowserWindowTest, PagesHearNoAtOnceAndTheContentSiteMayCopyAfterAClick) {
    writeSiteFile("perm/ask.htm",
                  "<!DOCTYPE html><html><body><script>var seen = [];"
                  "navigator.geolocation.getCurrentPosition(function () { seen.push('located'); },"
                  " function () { seen.push('no location'); if (seen.length == 2) document.title = seen.sort().join(','); });"
                  "Notification.requestPermission().then(function (p) { seen.push('notify ' + p);"
                  " if (seen.length == 2) document.title = seen.sort().join(','); });</script></body></html>");
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/perm/ask.htm")));
    EXPECT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("no location,notify denied"); }, 10000))
        << pageTitleOf(main()).toStdString();

    const std::string copy = clickPage("navigator.clipboard.writeText('复制的字').then("
                                       "function () { document.title = 'copied'; }, function () { document.title = 'refused'; })");
    writeSiteFile("perm/copy.htm", copy);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QUrl site(siteAddress("/"));
    ASSERT_TRUE(showAndLoad(main(), QStringLiteral("http://localhost:%1/perm/copy.htm").arg(site.port())));
    clickCentre(main());
    EXPECT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("refused"); }, 10000)) << "another site";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/perm/copy.htm")));
    clickCentre(main());
    EXPECT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("copied"); }, 10000))
        << pageTitleOf(main()).toStdString();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("复制的字"));
}

// A click on a link of a scheme no program gets from the client says so; the same address asked for
// by the page on its own says nothing.
TEST_F(BrowserWindowTest, AClickedLinkOfAnotherSchemeSaysItCannotBeOpened) {
    writeSiteFile("scheme/self.htm", "<!DOCTYPE html><html><body><script>location.href = 'thunder://abc';"
                                     "document.title = 'asked';</script></body></html>");
    writeSiteFile("scheme/click.htm", clickPage("location.href = 'thunder://abc'"));
    QStringList told;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return;
        told.append(box->windowTitle() + QLatin1Char('|') + box->text());
        box->button(QMessageBox::Ok)->click();
    });
    poll.start(50);
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/scheme/self.htm")));
    ASSERT_TRUE(waitFor([&] { return pageTitleOf(main()) == QStringLiteral("asked"); }));
    QTest::qWait(1000);
    EXPECT_TRUE(told.isEmpty()) << told.join(' ').toStdString();
    ASSERT_TRUE(showAndLoad(main(), siteAddress("/scheme/click.htm")));
    clickCentre(main());
    ASSERT_TRUE(waitFor([&] { return !told.isEmpty(); }, 10000));
    EXPECT_EQ(told, QStringList{QString::fromUtf8(kSchemeRefusedTitle) + QLatin1Char('|') +
                                QString::fromUtf8(kSchemeRefusedText).arg(QStringLiteral("thunder"))});
}

TEST(AboutWindow, EscClosesIt) {
    bool asked = false;
    FormWindow about(aboutWindowForm(), [&](const Event& event) {
        if (event.kind == EventKind::CloseQuery) asked = true;
        return true;
    });
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
    QTest::keyClick(&about, Qt::Key_Escape);
    EXPECT_TRUE(asked);
    EXPECT_FALSE(about.isVisible());
}
}  // namespace
}  // namespace qm::qt

int main(int argc, char** argv) {
    // Downloads land in this home's Downloads folder (no user-dirs.dirs names another).
    qm::qt::home = qm::test::makeScratchDir("browser-home");
    qputenv("HOME", QByteArray::fromStdString(qm::qt::home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((qm::qt::home / "config").string()));
    // The engine's temporary files (a download's staging file, for one) in this home too, apart from
    // other tests' that run at the same time.
    std::filesystem::create_directories(qm::qt::home / "tmp");
    qputenv("TMPDIR", QByteArray::fromStdString((qm::qt::home / "tmp").string()));
    const int result = qm::test::runWebTests(argc, argv, "browser", qm::qt::contentSite, [] {
        QApplication::setApplicationName(QStringLiteral("Quillmere"));
        QApplication::setQuitOnLastWindowClosed(false);
        qm::qt::installChineseTranslations();
    });
    std::error_code ignored;
    std::filesystem::remove_all(qm::qt::home, ignored);
    return result;
}

#include "browser_gui_test.moc"
