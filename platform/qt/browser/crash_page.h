#pragma once
// The client's own page over a browser whose renderer has ended (a crash, a kill, the
// out-of-memory killer): what happened, in Chinese, and a 重新加载 button. Without it the view
// shows an empty grey area and nothing to do about it. It covers the web view it was made for,
// follows its size, and goes when the view has loaded a page again.
#include <string_view>

#include <QWidget>

class QPushButton;

namespace qm::qt {

inline constexpr std::string_view kCrashPageTitle = "网页显示中断";
inline constexpr std::string_view kCrashPageText =
    "显示这个网页的程序意外结束了（可能是内存不足，或被系统结束）。\n网页的地址和登录都还在，重新加载即可继续。";
inline constexpr std::string_view kCrashPageReload = "重新加载";
// The object name of the page, for the tests and screen readers' tree.
inline constexpr char kCrashPageName[] = "crashPage";

class CrashPage : public QWidget {
    Q_OBJECT
public:
    // Over covered (a web view), as its sibling, hidden until shown.
    explicit CrashPage(QWidget* covered);
    // Shows the page over the view and gives the button the focus when the view had it.
    void showOver();

signals:
    void reloadRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* covered_;
    QPushButton* reload_;
};

}  // namespace qm::qt
