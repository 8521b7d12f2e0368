/*
 * Runs a text search in the page given to open() and shows its match count. Typing, Return and the
 * buttons all end in find(), which hands the text to the page. The answer comes back later through
 * findTextFinished to showResult(), so the label may lag behind the field. The label holds the
 * only copy of the result, and resultText() reads it from there.
 */
#include "platform/qt/find_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QKeyEvent>
#include <QToolButton>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

namespace qm::qt {

namespace {

QToolButton* button(const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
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
    text_->setMaxLength(1000);
    caption->setBuddy(text_);
    QToolButton* previous = button(QStringLiteral("上一个"), QStringLiteral("findPrevious"), this);
    QToolButton* next = button(QStringLiteral("下一个"), QStringLiteral("findNext"), this);
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("findResult"));
    QToolButton* closer = button(QStringLiteral("关闭"), QStringLiteral("findClose"), this);
    row->addWidget(caption);
    row->addWidget(text_, 1);
    row->addWidget(previous);
    row->addWidget(next);
    row->addWidget(result_);
    row->addStretch();
    row->addWidget(closer);

    text_->installEventFilter(this);
    // Each edit searches at once, so the count follows the typing without Return.
    connect(text_, &QLineEdit::textChanged, this, [this] { find(false); });
    connect(text_, &QLineEdit::returnPressed, this, &FindBar::findNext);
    connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(closer, &QToolButton::clicked, this, &FindBar::dismiss);
    // The bar starts hidden; otherwise it would appear together with its parent.
    hide();
}

void FindBar::open(QWebEnginePage* page) {
    if (page != page_) {
        // Results of the former page must not reach the label, and opening again on the same page
        // must not connect twice.
        if (page_) disconnect(page_, nullptr, this, nullptr);
        page_ = page;
        if (page_) connect(page_, &QWebEnginePage::findTextFinished, this, &FindBar::showResult);
    }
    show();
    text_->setFocus(Qt::ShortcutFocusReason);
    // Text from an earlier search stays, selected, but open() starts no search: the count remains
    // empty after a dismiss() until the text changes or a find is asked for.
    text_->selectAll();
}

void FindBar::dismiss() {
    if (page_) page_->findText(QString());  // clears the highlight
    result_->clear();
    hide();
    // Hiding the focused field would leave the keyboard's next place to Qt, so the parent is given
    // it outright.
    if (parentWidget()) parentWidget()->setFocus(Qt::OtherFocusReason);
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
        // Return without Shift falls through to the field, whose returnPressed signal runs
        // findNext(). Key_Enter is the keypad's key.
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

void FindBar::find(bool backward) {
    if (!page_) return;
    // An empty search only removes the highlight, so the old count has to be cleared here.
    if (text_->text().isEmpty()) {
        page_->findText(QString());
        result_->clear();
        return;
    }
    // Empty flags mean forward and ignoring case; FindBackward changes only the direction.
    page_->findText(text_->text(), backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

void FindBar::showResult(const QWebEngineFindTextResult& result) {
    // A result still on its way when the field was emptied would put back the count that find()
    // has just cleared.
    if (text_->text().isEmpty()) return;
    // No matches gives the "无匹配" text; the first of three gives "第 1/3 个".
    result_->setText(result.numberOfMatches() == 0
                         ? QStringLiteral("无匹配")
                         : QStringLiteral("第 %1/%2 个").arg(result.activeMatch()).arg(result.numberOfMatches()));
}

}  // namespace qm::qt
