#include "platform/qt/window/accessible_controls.h"

#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QGuiApplication>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QWindow>

#include "platform/qt/player/flash_player_view.h"
#include "platform/qt/player/player_stage.h"
#include "platform/qt/window/accessible_rollup_menu.h"
#include "platform/qt/window/form_control.h"
#include "platform/qt/window/form_window.h"
#include "platform/qt/window/hyperlink_label.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/press_label.h"
#include "platform/qt/window/rollup_menu.h"

namespace qm::qt {
namespace {

// A label, picture or link. Its name is the declared one or else its text without the blanks that
// pad or space it out for the layout, so that the name follows a caption written at run time.
// A link, or a label or picture that can be pressed, offers the press that a click makes.
class AccessibleLabel : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit AccessibleLabel(QLabel* label) : QAccessibleWidget(label, roleOf(label)) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                if (!label()->accessibleName().isEmpty()) return label()->accessibleName();
                return label()->text().simplified();
            case QAccessible::Description:
                if (!label()->accessibleDescription().isEmpty()) return label()->accessibleDescription();
                if (auto* link = qobject_cast<HyperlinkLabel*>(label())) return link->address();
                return {};
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    // Asked each time: Qt may make the interface while the control is being created, before the
    // form has made it pressable.
    QAccessible::Role role() const override { return roleOf(label()); }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (role() == QAccessible::Link) state.linked = true;
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ImageInterface && role() == QAccessible::Graphic)
            return static_cast<QAccessibleImageInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString imageDescription() const override { return text(QAccessible::Name); }
    QSize imageSize() const override { return label()->pixmap().size(); }
    QPoint imagePosition() const override { return label()->mapToGlobal(QPoint(0, 0)); }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable()) names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        if (name != pressAction() || !pressable()) return QAccessibleWidget::doAction(name);
        if (auto* link = qobject_cast<HyperlinkLabel*>(label())) link->open();
        if (auto* press = qobject_cast<PressLabel*>(label())) press->press();
    }
    QStringList keyBindingsForAction(const QString& name) const override {
        if (name == pressAction() && pressable()) return {QStringLiteral("Return"), QStringLiteral("Space")};
        return QAccessibleWidget::keyBindingsForAction(name);
    }

private:
    static QAccessible::Role roleOf(QLabel* label) {
        if (!label->pixmap().isNull()) return QAccessible::Graphic;
        if (qobject_cast<HyperlinkLabel*>(label)) return QAccessible::Link;
        if (auto* press = qobject_cast<PressLabel*>(label); press && press->isPressable()) return QAccessible::Link;
        return QAccessible::StaticText;
    }
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
    bool pressable() const {
        if (qobject_cast<HyperlinkLabel*>(label())) return true;
        auto* press = qobject_cast<PressLabel*>(label());
        return press && press->isPressable();
    }
};

// A control whose inside holds nothing a screen reader could read: it shows no children.
class AccessibleWithoutChildren : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

// A Flash player: a named picture. The web page that plays the movie draws it on a canvas.
class AccessibleMovie : public AccessibleWithoutChildren {
public:
    explicit AccessibleMovie(QWidget* player) : AccessibleWithoutChildren(player, QAccessible::Graphic) {}
};

// The stage that plays the players' pages lies under them: the players are what a screen reader
// shows (named pictures), and the stage, a page of frames with nothing to read, is not shown.
class AccessibleStage : public AccessibleWithoutChildren {
public:
    explicit AccessibleStage(QWidget* stage) : AccessibleWithoutChildren(stage, QAccessible::Pane) {}
    QAccessible::State state() const override {
        QAccessible::State state = AccessibleWithoutChildren::state();
        state.invisible = true;
        return state;
    }
};

// A window of the program: a frame, or a dialog while it is modal (UpdateWindow, AboutWindow), so
// that a screen reader tells the user which kind of window opened. Qt would hand a plain top-level
// widget on as a nameless kind of pane ("filler").
class AccessibleFormWindow : public QAccessibleWidget {
public:
    explicit AccessibleFormWindow(FormWindow* window) : QAccessibleWidget(window, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->windowModality() == Qt::NonModal ? QAccessible::Window : QAccessible::Dialog;
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (widget()->windowModality() != Qt::NonModal) state.modal = true;
        return state;
    }
};

// The program as screen readers see it: Qt's own view of it, but for the windows the web views
// draw their pages into off the screen (one behind every web view), which Qt would list as empty
// top-level frames "Offscreen". A page's content reaches the screen reader through its web view, in
// the window the user sees.
class AccessibleProgram : public QAccessibleObject {
public:
    AccessibleProgram() : QAccessibleObject(qApp) {}

    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    int childCount() const override { return static_cast<int>(windows().size()); }
    QAccessibleInterface* child(int index) const override {
        const QObjectList shown = windows();
        return index >= 0 && index < shown.size() ? QAccessible::queryAccessibleInterface(shown.at(index)) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child ? static_cast<int>(windows().indexOf(child->object())) : -1;
    }
    QAccessibleInterface* focusChild() const override {
        QWindow* focused = QGuiApplication::focusWindow();
        return focused ? focused->accessibleRoot() : nullptr;
    }
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return QGuiApplication::applicationName();
        if (kind == QAccessible::Description) return QGuiApplication::applicationFilePath();
        return {};
    }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }

private:
    // The objects of the top-level windows, as Qt lists them, less the off-screen ones.
    static QObjectList windows() {
        QObjectList list;
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->type() == Qt::Popup || window->type() == Qt::Desktop) continue;
            QAccessibleInterface* root = window->accessibleRoot();
            QObject* object = root ? root->object() : nullptr;
            if (object && !object->inherits("QQuickWidgetOffscreenWindow")) list.append(object);
        }
        return list;
    }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object) {
    if (object != nullptr && object == qApp) return new AccessibleProgram;
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* window = qobject_cast<FormWindow*>(object)) return new AccessibleFormWindow(window);
    if (auto* menu = qobject_cast<RollupMenu*>(object)) return new AccessibleRollupMenu(menu);
    if (auto* label = qobject_cast<HyperlinkLabel*>(object)) return new AccessibleLabel(label);
    if (auto* label = qobject_cast<PressLabel*>(object)) return new AccessibleLabel(label);
    if (qobject_cast<FlashPlayerView*>(object)) return new AccessibleMovie(widget);
    if (qobject_cast<PlayerStage*>(object)) return new AccessibleStage(widget);
    if (qobject_cast<PictureToolbar*>(object)) return new QAccessibleWidget(widget, QAccessible::ToolBar);
    // The toolbar's separators are sunken lines.
    if (qobject_cast<PictureToolbar*>(object->parent()) && object->metaObject() == &QFrame::staticMetaObject)
        return new QAccessibleWidget(widget, QAccessible::Separator);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(interfaceFor);
        return true;
    }();
    (void)installed;
}

void describeForScreenReaders(QWidget* widget, const ControlDecl& declared) {
    installAccessibleInterfaces();
    if (!declared.accessibleName.empty()) widget->setAccessibleName(toQString(declared.accessibleName));
    if (!declared.accessibleDescription.empty())
        widget->setAccessibleDescription(toQString(declared.accessibleDescription));
}

}  // namespace qm::qt
