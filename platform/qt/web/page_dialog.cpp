/*
 * Builds the modal dialog for a page's alert, confirm or prompt and turns the user's choice into a
 * PageDialogAnswer. runPageDialog makes the title from the origin, then sends a prompt to a dialog
 * with a text field and the other kinds to a message box. Both block in exec() and read their
 * controls afterwards, while the dialog on the stack still owns them. Nothing is remembered
 * between calls: the caller decides when to offer the tick box and acts on silencePage.
 */
#include "platform/qt/web/page_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::qt {

namespace {

// A page's message as a dialog shows it: at most this many characters; a prompt's answer likewise.
constexpr qsizetype kMaxDialogText = 2000;

QString bounded(const QString& text) {
    // 2000 characters pass unchanged; 2001 become the first 2000 and an ellipsis.
    return text.size() > kMaxDialogText ? text.left(kMaxDialogText) + QStringLiteral("…") : text;
}

QCheckBox* silenceBox(QWidget* parent) {
    return new QCheckBox(QString::fromUtf8(kSilencePageDialogsText), parent);
}

PageDialogAnswer messageDialog(QWidget* parent, PageDialogKind kind, const QString& title, const QString& message,
                               bool offerSilence) {
    const bool confirm = kind == PageDialogKind::Confirm;
    QMessageBox box(confirm ? QMessageBox::Question : QMessageBox::Information, title, bounded(message),
                    confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    // Left to detect the format itself, the box would render a message that looks like HTML as
    // rich text.
    box.setTextFormat(Qt::PlainText);
    if (offerSilence) box.setCheckBox(silenceBox(&box));
    // Closing an alert with Escape still counts as accepted, because !confirm is true; a confirm
    // needs Ok.
    const bool accepted = box.exec() == QMessageBox::Ok || !confirm;
    // checkBox() is null when no box was offered, and that reads as not silenced.
    return {accepted, {}, box.checkBox() && box.checkBox()->isChecked()};
}

PageDialogAnswer promptDialog(QWidget* parent, const QString& title, const QString& message,
                              const QString& defaultValue, bool offerSilence) {
    QDialog dialog(parent);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(bounded(message), &dialog);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* field = new QLineEdit(bounded(defaultValue), &dialog);
    // A default text that bounded() lengthened to 2001 characters is cut back to 2000 here.
    field->setMaxLength(int(kMaxDialogText));
    label->setBuddy(field);
    layout->addWidget(field);
    QCheckBox* silence = offerSilence ? silenceBox(&dialog) : nullptr;
    if (silence) layout->addWidget(silence);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    field->setFocus();
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // A cancelled prompt returns no text, but its tick still counts.
    return {accepted, accepted ? field->text() : QString(), silence && silence->isChecked()};
}

}  // namespace

QString pageDialogTitle(const QUrl& securityOrigin) {
    const QString host = securityOrigin.host(QUrl::FullyDecoded);
    if (host.isEmpty()) return QStringLiteral("此网页显示");
    const int port = securityOrigin.port();
    // port() is -1 when the origin names no port, and the title then shows the host alone.
    const QString where = port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
    // A host is at most 253 characters; the title shows at most the last 80 (the registered name).
    const QString shown = where.size() > 80 ? QStringLiteral("…") + where.right(80) : where;
    return shown + QStringLiteral(" 显示");
}

PageDialogAnswer runPageDialog(QWidget* parent, PageDialogKind kind, const QUrl& securityOrigin,
                               const QString& message, const QString& defaultValue, bool offerSilence) {
    const QString title = pageDialogTitle(securityOrigin);
    if (kind == PageDialogKind::Prompt) return promptDialog(parent, title, message, defaultValue, offerSilence);
    return messageDialog(parent, kind, title, message, offerSilence);
}

}  // namespace qm::qt
