#pragma once
// The main browser's find bar (Ctrl+F): a line below the page with the text to find, previous and
// next, how many matches there are ("无匹配" when none) and a close button, each a Tab stop; Esc
// closes it, clears the highlight and gives the keyboard back to the page. A new page clears the
// count.
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QToolButton;
class QWebEngineFindTextResult;
class QWebEnginePage;

namespace qm::qt {

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent);

    // Shows the bar for page, with its text selected for typing over.
    void open(QWebEnginePage* page);
    void dismiss();
    // The match count text ("第 1/3 个", "无匹配", or empty before a search).
    QString resultText() const;
    QLineEdit* textField() const { return text_; }

    // Searches again for the text, forward or backward from the current match.
    void findNext();
    void findPrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void find(bool backward);
    void showResult(const QWebEngineFindTextResult& result);

    QPointer<QWebEnginePage> page_;
    QLineEdit* text_ = nullptr;
    QLabel* result_ = nullptr;
    QToolButton* previous_ = nullptr;
    QToolButton* next_ = nullptr;
    QToolButton* close_ = nullptr;
};

}  // namespace qm::qt
