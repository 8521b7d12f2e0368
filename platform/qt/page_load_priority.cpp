/*
 * Holds tasks back while browser pages load. The set of loading views and the list of waiting
 * tasks serve the whole process: the last view to finish runs the list, unless a task's own timer
 * ran it earlier. Neither has a lock, so calls belong on one thread.
 */
#include "platform/qt/page_load_priority.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <memory>
#include <vector>

namespace qm::qt {
namespace {

struct Waiting {
    QPointer<QObject> context;
    std::function<void()> task;
};

QSet<const QObject*>& loadingViews() {
    static QSet<const QObject*> views;
    return views;
}

std::vector<Waiting>& waiting() {
    static std::vector<Waiting> tasks;
    return tasks;
}

void runWaiting() {
    // Taken out first, so entries added while a task runs go to a fresh list, not the one being
    // walked.
    auto tasks = std::move(waiting());
    waiting().clear();
    for (auto& entry : tasks)
        if (entry.context) entry.task();
}

}  // namespace

void notePageLoading(const QObject* view, bool loading) {
    if (loading) {
        loadingViews().insert(view);
    } else if (loadingViews().remove(view) && loadingViews().isEmpty()) {
        runWaiting();
    }
}

void whenPagesLoaded(QObject* context, std::function<void()> task) {
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, task = std::move(task)]() mutable {
        if (!guard) return;
        if (loadingViews().isEmpty()) {
            task();
            return;
        }
        // Each waiting task keeps its own deadline: a page that never finishes holds nobody long.
        auto shared = std::make_shared<std::function<void()>>(std::move(task));
        auto done = std::make_shared<bool>(false);
        // The list and the timer both hold this closure; the shared flag lets the first one run
        // the task and makes the other do nothing.
        auto once = [shared, done] {
            if (*done) return;
            *done = true;
            (*shared)();
        };
        waiting().push_back({guard, once});
        QTimer::singleShot(kPlayerHoldMs, guard, once);
    });
}

}  // namespace qm::qt
