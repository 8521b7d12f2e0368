/*
 * Covers a web view with a plain message and a reload button. The page is a sibling of the view
 * and sits in no layout, so it copies the view's geometry when shown and again, through an event
 * filter, whenever the view moves or resizes. It neither reloads nor hides itself: the button just
 * emits reloadRequested, and the owner does both.
 */
#include "platform/qt/browser/crash_page.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::qt {

namespace {

QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

CrashPage::CrashPage(QWidget* covered) : QWidget(covered->parentWidget()), covered_(covered) {
    setObjectName(QString::fromLatin1(kCrashPageName));
    // A page's white, whatever the desktop's theme: it stands where the page stood.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::WindowText, Qt::black);
    setPalette(colours);

    auto* title = new QLabel(text(kCrashPageTitle), this);
    // pixelSize() is -1 for a font set in points, hence the two branches: 12 pixels become 18, 10
    // points become 15.
    QFont bigger = title->font();
    // The client's faces are set in pixels (ui_fonts.h), a desktop's in points.
    if (bigger.pixelSize() > 0) bigger.setPixelSize(bigger.pixelSize() * 3 / 2);
    else bigger.setPointSizeF(bigger.pointSizeF() * 1.5);
    bigger.setBold(true);
    title->setFont(bigger);
    auto* explanation = new QLabel(text(kCrashPageText), this);
    explanation->setWordWrap(true);
    for (QLabel* label : {title, explanation}) {
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
    }
    reload_ = new QPushButton(text(kCrashPageReload), this);
    connect(reload_, &QPushButton::clicked, this, &CrashPage::reloadRequested);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 20, 40, 20);
    // Spare height is split 1 to 2 between this stretch and the last one, which puts the message a
    // little above the middle.
    layout->addStretch(1);
    layout->addWidget(title);
    layout->addWidget(explanation);
    layout->addSpacing(12);
    layout->addWidget(reload_, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    covered_->installEventFilter(this);
    // An explicit hide keeps the page from appearing along with its parent; showOver is what
    // reveals it.
    hide();
}

void CrashPage::showOver() {
    // Read before anything is shown, while the focus is still where the user left it. It may sit
    // in a child of the view, so descendants count too.
    const bool hadFocus = covered_->hasFocus() || covered_->isAncestorOf(QWidget::focusWidget());
    setGeometry(covered_->geometry());
    show();
    raise();
    if (hadFocus) reload_->setFocus(Qt::OtherFocusReason);
}

bool CrashPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == covered_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        setGeometry(covered_->geometry());
    // The event is passed on to the base class and not swallowed, so the view still handles its
    // own move or resize.
    return QWidget::eventFilter(watched, event);
}

}  // namespace qm::qt
