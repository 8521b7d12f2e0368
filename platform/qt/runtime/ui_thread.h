#pragma once
// Runs work on the UI thread: at once when already there, otherwise queued to it while the caller
// waits for the result.
#include <type_traits>
#include <utility>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace qm::qt {

inline bool onUiThread() {
    return QCoreApplication::instance() == nullptr ||
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

template <class Work>
auto runOnUiThread(Work&& work) -> std::invoke_result_t<Work&> {
    using Result = std::invoke_result_t<Work&>;
    if (onUiThread()) return work();
    if constexpr (std::is_void_v<Result>) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&work] { work(); }, Qt::BlockingQueuedConnection);
    } else {
        Result result{};
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&work, &result] { result = work(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

}  // namespace qm::qt
