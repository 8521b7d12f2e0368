/*
 * A bar with a text field that searches a web page and shows which match is active and how many
 * there are. open() ties it to a page, and edits, Return and the buttons then go through find().
 * The engine answers later through a signal, and showResult() writes the count. Until open() has
 * been given a page, a search does nothing. dismiss() hides the bar but keeps the page and the
 * typed text for the next opening.
 */
#include "platform/qt/browser/find_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qm::qt {

namespace {

QToolButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::TabFocus);  // reached by Tab, not taken from the text field by a click
    return b;
}

}  // namespace

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findBar"));
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(4);
    auto* caption = new QLabel(QStringLiteral("查找："), this);
    text_ = new QLineEdit(this);
    text_->setObjectName(QStringLiteral("findText"));
    text_->setAccessibleName(QStringLiteral("查找"));
    // Every edit sends the whole field to the engine, so this also bounds what one pasted text can
    // make it search for.
    text_->setMaxLength(1000);
    caption->setBuddy(text_);
    previous_ = button(QStringLiteral("上一个"), QStringLiteral("findPrevious"), this);
    next_ = button(QStringLiteral("下一个"), QStringLiteral("findNext"), this);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("findResult"));
    close_ = button(QStringLiteral("关闭"), QStringLiteral("findClose"), this);
    row->addWidget(caption);
    row->addWidget(text_, 1);
    row->addWidget(previous_);
    row->addWidget(next_);
    row->addWidget(result_);
    row->addStretch();
    row->addWidget(close_);

    // Key presses reach eventFilter() first; what it lets through becomes the textChanged and
    // returnPressed signals below.
    text_->installEventFilter(this);
    connect(text_, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(text_, &QLineEdit::returnPressed, this, &FindBar::findNext);
    connect(previous_, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next_, &QToolButton::clicked, this, &FindBar::findNext);
    connect(close_, &QToolButton::clicked, this, &FindBar::dismiss);
    // Hidden explicitly, so that showing the parent does not show the bar too; open() does that.
    hide();
}

void FindBar::open(QWebEnginePage* page) {
    // Reopening on the same page skips this block, as connecting again would deliver each result
    // twice.
    if (page != page_) {
        if (page_) disconnect(page_, nullptr, this, nullptr);
        page_ = page;
        if (page_) {
            connect(page_, &QWebEnginePage::findTextFinished, this, &FindBar::showResult);
            // Another page has other matches: the count of the last one goes.
            connect(page_, &QWebEnginePage::loadStarted, result_, &QLabel::clear);
        }
    }
    show();
    text_->setFocus(Qt::ShortcutFocusReason);
    // The text of the last search stays but is selected, so typing replaces it and Return repeats
    // it.
    text_->selectAll();
}

void FindBar::dismiss() {
    if (page_) page_->findText(QString());  // clears the highlight
    result_->clear();
    // Read before hide(), which takes the focus away from a child of the bar.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    hide();
    // The keyboard goes back to the page, so that Page Down, Space and the arrows scroll it.
    if (QWebEngineView* view = page_ ? QWebEngineView::forPage(page_) : nullptr; view && hadFocus)
        view->setFocus(Qt::OtherFocusReason);
}

// Tab and Shift+Tab go round the text field and the buttons, then on to the window's next control.
bool FindBar::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops{text_, previous_, next_, close_};
    const qsizetype here = stops.indexOf(QApplication::focusWidget());
    const qsizetype there = here + (next ? 1 : -1);
    // At either end the window takes over: Shift+Tab on the text field gives 0 - 1 = -1, Tab on
    // the close button 3 + 1 = 4, the list's size. The test of here matters as well: with the
    // focus elsewhere it is -1, and Tab would wrongly land on stop 0.
    if (here < 0 || there < 0 || there >= stops.size()) return QWidget::focusNextPrevChild(next);
    stops.at(there)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// Esc closes the bar and Shift+Return finds the previous match, taken before the text field,
// which would take Shift+Return for Return.
bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == text_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
        // Key_Enter is the keypad's key, which carries a keypad modifier too, hence a test for
        // Shift alone and not for equality.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers().testFlag(Qt::ShiftModifier)) {
            findPrevious();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString FindBar::resultText() const { return result_->text(); }

void FindBar::findNext() { find(false); }

void FindBar::findPrevious() { find(true); }

// Searching again for an unchanged text moves on to the neighbouring match, which is how one call
// serves both typing and stepping.
void FindBar::find(bool backward) {
    if (!page_) return;
    if (text_->text().isEmpty()) {
        page_->findText(QString());
        result_->clear();
        return;
    }
    page_->findText(text_->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::showResult(const QWebEngineFindTextResult& result) {
    // An answer can arrive after the field was emptied; it must not bring back the count find()
    // cleared.
    if (text_->text().isEmpty()) return;
    // With the second of five matches active this reads "第 2/5 个".
    result_->setText(result.numberOfMatches() == 0
                         ? QStringLiteral("无匹配")
                         : QStringLiteral("第 %1/%2 个").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

}  // namespace qm::qt
