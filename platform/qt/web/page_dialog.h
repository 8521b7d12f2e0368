#pragma once
// The dialogs a page opens with alert, confirm and prompt: titled with the page's origin as
// browsers do ("example.com 显示"), so that no page passes its words off as the client's own; the
// page's text shown as plain text; and a box "禁止此页再显示对话框" that a page showing dialogs one
// after another can be stopped with.
#include <QString>
#include <QUrl>

class QWidget;

namespace qm::qt {

enum class PageDialogKind { Alert, Confirm, Prompt };

// The dialog's title for a frame of this origin: "<host[:port]> 显示", or "此网页显示" for an origin
// without a host (a data: or about: page).
QString pageDialogTitle(const QUrl& securityOrigin);

struct PageDialogAnswer {
    bool accepted = false;   // 确定 (an alert always counts as accepted)
    QString text;            // what a prompt's field held
    bool silencePage = false;  // the user ticked "禁止此页再显示对话框"
};

// Shows the dialog modally over parent and returns the answer. offerSilence adds the box.
PageDialogAnswer runPageDialog(QWidget* parent, PageDialogKind kind, const QUrl& securityOrigin,
                               const QString& message, const QString& defaultValue, bool offerSilence);

inline constexpr char kSilencePageDialogsText[] = "禁止此页再显示对话框";

}  // namespace qm::qt
