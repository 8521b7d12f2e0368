#pragma once
// Saves what the pages download into the user's download folder and tells the user in the main
// window's status bar: the progress, with a link that cancels; at the end the file's name with a
// link that opens its folder, or why it could not be saved. Several downloads at once share one
// line: how many run and their joint progress; their cancel link opens a list of them, each with
// its own entry. A file's notice stays in front of the line while the others run. The links sit
// in a pane of their own (a Tab stop of the window) whose text changes only when the links do,
// so a link reached by keyboard keeps the focus while the progress moves.
//
// A download is written under its final name plus ".part" (the engine adds a suffix of its own
// while it writes) and renamed when complete, so the folder never holds a partial file under the
// final name; a failed or cancelled download removes its partial file, and so does one still
// running when the program ends. No existing file is ever overwritten: a taken name gets a number.
//
// A record of the downloads under way (download_record.h) lets the next start remove what a killed
// client left: their partial files and the engine's hidden staging files.
//
// A page saves a file without asking only right after the user's click or key press in it, one
// file of its own origin per click, and never a program or launcher, by name, type or content
// (download_names.h); any other download is asked about, with 保存 as the default answer right
// after the user's click. A download folder that another account can write to is refused (the engine's partial
// names follow links another account could plant there), and so is a file beyond the size limit.
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "platform/qt/browser/download_record.h"

class QLabel;
class QWebEngineDownloadRequest;
class QWebEngineProfile;

namespace qm::qt {

// The object name of the status bar's pane of download links.
inline constexpr char kDownloadLinksName[] = "downloadLinks";

class DownloadManager : public QObject {
    Q_OBJECT
public:
    // Takes every download of the profile; pane is the status bar's text pane, beside which the
    // pane of links is added.
    DownloadManager(QWebEngineProfile* profile, QLabel* pane, QObject* parent);
    // The program is ending (the manager goes with the main window): every download still
    // running is cancelled and its partial file removed, so no ".part" file outlives the client.
    ~DownloadManager() override;

    // The folder downloads go to: the user's download folder, created when missing.
    static QString downloadFolder();
    // The largest file a page may save, in bytes; a larger one is stopped and removed.
    static void setSizeLimit(qint64 bytes);
    static qint64 sizeLimit();

    // The main browser went to another page: the last file's notice belongs to the page before and
    // gives way (the line of the downloads still running stays).
    void pageChanged();

private:
    struct Transfer {
        QString folder;
        QString name;  // the final name; the file is name + ".part" until complete
        bool tooLarge = false;  // stopped at the size limit
        bool asked = false;     // the user said 保存 to it
    };

    // Whether the user lets this download be saved: asked unless it follows the user's click in
    // its page; false (the download cancelled and the user told) when it may not go. `asked` tells
    // whether the user was asked.
    bool mayStart(QWebEngineDownloadRequest* download, const QString& name, bool& asked);
    // Asks the user whether to save the file; `program` adds the warning about programs.
    bool ask(QWebEngineDownloadRequest* download, const QString& name, bool program);

    void start(QWebEngineDownloadRequest* download);
    void follow(QWebEngineDownloadRequest* download, const Transfer& transfer);
    void showProgress(QWebEngineDownloadRequest* download);
    // The line of the downloads running (empty when none) and the links that go with the pane.
    QString runningLine() const;
    void render();
    // The list of running downloads, each to be cancelled on its own, or all.
    void showCancelList();
    void changed(QWebEngineDownloadRequest* download);
    void complete(QWebEngineDownloadRequest* download, const Transfer& transfer);
    void fail(QWebEngineDownloadRequest* download, const Transfer& transfer);
    QStringList runningNames() const;
    void linkActivated(const QString& link);
    // Shows a notice (plain text) in front of the running line, with the link that opens the
    // download folder when openFolder, and logs it.
    void tell(const QString& text, bool openFolder = false);

    QPointer<QLabel> pane_;
    QPointer<QLabel> links_;
    QString notice_;           // the last notice
    bool noticeOpensFolder_ = false;
    int runningCount_ = 0;     // as last told in the log
    QHash<QWebEngineDownloadRequest*, Transfer> transfers_;
    // By the engine's id: a download the engine resumes by itself after a network error is
    // requested again and keeps its names.
    QHash<quint32, Transfer> byId_;
    QString lastFolder_;  // the folder the "open folder" link opens
    bool asking_ = false;  // a question about a download is showing
    bool tooLargeWhileAsked_ = false;  // the last question ended as its download passed the size limit
    DownloadRecord record_;
};

}  // namespace qm::qt
