/*
 * Builds the widget or timer for one declared form control and gives the rest of the program
 * uniform access to its properties. createControl() lets makeWidget() choose the Qt class by kind,
 * then applies what widgets have in common: name, font, geometry, visibility and accessible texts.
 * User actions and timer ticks travel the other way, through the one report callback, tagged with
 * the control's name and an event kind. readControlProperty() and writeControlProperty() find the
 * widget's class at run time and answer with an empty value or false when the control lacks the
 * property. A timer has no widget, so it is handled separately throughout.
 */
#include "platform/qt/window/form_control.h"

#include <algorithm>

#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include "platform/artwork.h"
#include "platform/qt/browser/browser_view.h"
#include "platform/qt/player/flash_player_view.h"
#include "platform/qt/web/page_activity.h"
#include "platform/qt/window/accessible_controls.h"
#include "platform/qt/window/hyperlink_label.h"
#include "platform/qt/window/keyboard_focus.h"
#include "platform/qt/window/picture_toolbar.h"
#include "platform/qt/window/press_label.h"
#include "platform/qt/window/rollup_menu.h"
#include "platform/qt/window/ui_fonts.h"

namespace qm::qt {

QString toQString(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStdString(const QString& text) { return text.toStdString(); }

namespace {

QPixmap pixmapFromResource(std::string_view name) {
    QPixmap pixmap;
    // An empty name, an unknown resource and data that cannot be decoded all end in a null pixmap,
    // so callers need no error path.
    if (name.empty()) return pixmap;
    const auto bytes = artwork::find(name);
    if (!bytes.empty()) pixmap.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
    return pixmap;
}

void setTextColour(QWidget* widget, const Rgb& colour) {
    // The widget's own palette is copied and one role changed, so that its other colours stay as
    // they were.
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, QColor(colour.red, colour.green, colour.blue));
    widget->setPalette(colours);
}

FlashOptions flashOptionsFor(const FlashSettings* settings) {
    const FlashSettings defaults;
    // A control declared without Flash settings gets the defaults of FlashSettings. The reference
    // may point at the local object because the options are filled before the function returns.
    const FlashSettings& s = settings != nullptr ? *settings : defaults;
    FlashOptions options;
    options.wmode = toQString(s.wmode);
    options.quality = toQString(s.quality);
    options.scale = toQString(s.scale);
    options.play = s.play;
    options.loop = s.loop;
    options.allowNetworking = toQString(s.allowNetworking);
    options.allowFullScreen = toQString(s.allowFullScreen);
    options.menu = s.menu;
    return options;
}

// A browser or player whose page may play for the user (the panels'): its playing test is the
// handlers' answer to a PlayingQuery about it.
QWidget* askingWhetherItPlays(QWidget* control, const ControlEventFn& report, const std::string& name) {
    // The callback and the name are captured by copy, since the test is kept with the control and
    // runs long after this call.
    setPlayingTest(control, [report, name] { return report(name, EventKind::PlayingQuery, 0, 0, 0); });
    return control;
}

PressLabel* makeLabel(const ControlDecl& declared, QWidget* parent, const ControlEventFn& report) {
    auto* label = new PressLabel(parent);
    label->setText(toQString(declared.caption));
    // Plain text keeps a caption such as "<b>" as typed; by default QLabel would guess whether it
    // is rich text.
    label->setTextFormat(Qt::PlainText);
    // Static text keeps to one line, as laid out; vertically centred so that neighbouring controls
    // of other heights share its text line.
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setTextColour(label, declared.textColor);
    // The name is copied into the connection, so a later press does not depend on the declaration
    // still existing. The label is also the context, which ends the connection with it.
    QObject::connect(label, &PressLabel::leftPressed, label,
                     [report, name = std::string(declared.name)](int x, int y, int modifiers) {
                         report(name, EventKind::MousePressed, x, y, modifiers);
                     });
    return label;
}

PressLabel* makePictureBox(const ControlDecl& declared, QWidget* parent, const ControlEventFn& report) {
    auto* picture = new PressLabel(parent);
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);  // at its own size, never scaled
    // If the resource is not found, the box is still created, without a picture.
    picture->setPixmap(pixmapFromResource(declared.image));
    QObject::connect(picture, &PressLabel::leftPressed, picture,
                     [report, name = std::string(declared.name)](int x, int y, int modifiers) {
                         report(name, EventKind::MousePressed, x, y, modifiers);
                     });
    return picture;
}

QWidget* makeWidget(const ControlDecl& declared, QWidget* parent, const ControlEventFn& report, FormControl& control) {
    const std::string name(declared.name);
    switch (declared.kind) {
        case ControlKind::Label:
            return makeLabel(declared, parent, report);
        case ControlKind::Button: {
            auto* button = new QPushButton(toQString(declared.caption), parent);
            // In a dialog, an auto-default button can be triggered by Enter pressed in another
            // control.
            button->setAutoDefault(false);
            pressOnEnter(button);
            // A click can also come from the keyboard, so the event carries no position and its
            // three numbers are 0.
            QObject::connect(button, &QPushButton::clicked, button,
                             [report, name] { report(name, EventKind::Clicked, 0, 0, 0); });
            return button;
        }
        case ControlKind::GroupBox: {
            auto* box = new QGroupBox(parent);  // no title: a plain frame
            // Filled, so that a panel laid over the main browser hides it completely.
            box->setAutoFillBackground(true);
            return box;
        }
        case ControlKind::PictureBox:
            return makePictureBox(declared, parent, report);
        case ControlKind::Hyperlink: {
            auto* link = new HyperlinkLabel(parent);
            link->setText(toQString(declared.caption));
            link->setTextFormat(Qt::PlainText);
            link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            link->setAddress(toQString(declared.address));
            return link;
        }
        case ControlKind::StatusBar: {
            auto* bar = new QStatusBar(parent);
            bar->setSizeGripEnabled(false);
            // One sunken pane across the bar, without text.
            auto* pane = new QLabel(bar);
            pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            // The stretch of 1 gives the pane the full width. attachBrowserChrome() looks for a
            // QLabel in the bar and passes it to the download manager, so a second label here
            // could be picked instead.
            bar->addWidget(pane, 1);
            return bar;
        }
        case ControlKind::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            // writeControlProperty() clamps Position to these same limits; change both together.
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::Toolbar: {
            auto* toolbar = new PictureToolbar(declared.toolbarEntries, pixmapFromResource(declared.image), parent);
            // The index of the clicked entry travels as the first number of the event; the other
            // two are unused.
            QObject::connect(toolbar, &PictureToolbar::entryClicked, toolbar,
                             [report, name](int index) { report(name, EventKind::ToolbarClicked, index, 0, 0); });
            return toolbar;
        }
        case ControlKind::RollupMenu: {
            auto* menu = new RollupMenu(declared.rollupGroups, parent);
            // The group is the first number and the item the second, the order handlers of
            // ItemClicked must expect.
            QObject::connect(menu, &RollupMenu::itemClicked, menu, [report, name](int group, int item) {
                report(name, EventKind::ItemClicked, group, item, 0);
            });
            return menu;
        }
        case ControlKind::Browser:
            return askingWhetherItPlays(new BrowserView(parent), report, name);
        case ControlKind::FlashPlayer:
            return askingWhetherItPlays(new FlashPlayerView(flashOptionsFor(declared.flash), parent), report, name);
        case ControlKind::Timer: {
            auto* timer = new QTimer(parent);
            // A coarse timer may be off by about 5 percent: an interval of 1000 ms can tick some
            // 50 ms early or late.
            timer->setTimerType(Qt::CoarseTimer);
            timer->setInterval(declared.intervalMs);
            QObject::connect(timer, &QTimer::timeout, timer, [report, name] { report(name, EventKind::Timer, 0, 0, 0); });
            // A timer without an interval never ticks, as on the home platform.
            if (declared.intervalMs > 0) timer->start();
            // The timer is handed over through the control because it is no widget; the null
            // result sends createControl() down its short path.
            control.timer = timer;
            return nullptr;
        }
    }
    return nullptr;
}

}  // namespace

// The caller owns the returned FormControl, while the widget or timer inside belongs to the Qt
// parent and is destroyed with it.
std::unique_ptr<FormControl> createControl(const ControlDecl& declared, QWidget* parent, const ControlEventFn& report) {
    auto control = std::make_unique<FormControl>();
    control->name = std::string(declared.name);
    control->kind = declared.kind;
    QWidget* widget = makeWidget(declared, parent, report, *control);
    // Font, geometry, visibility and accessible texts need a widget, so a timer gets only its
    // object name.
    if (widget == nullptr) {
        if (control->timer) control->timer->setObjectName(toQString(declared.name));
        return control;
    }
    widget->setObjectName(toQString(declared.name));
    widget->setFont(fontFor(declared.font));
    if (declared.handCursor) widget->setCursor(Qt::PointingHandCursor);
    const Rect& g = declared.geometry;
    // Negative sizes become 0: a declared width of -5 gives a widget 0 pixels wide.
    widget->setGeometry(g.left, g.top, std::max(0, g.width), std::max(0, g.height));
    // The explicit hide() is remembered by Qt, so the control stays hidden when its window is
    // shown later.
    if (!declared.visible) widget->hide();
    // Labels and picture boxes are both PressLabels, so the declared flag reaches both; for other
    // kinds it has no effect.
    if (auto* pressable = qobject_cast<PressLabel*>(widget)) pressable->setPressable(declared.pressable);
    describeForScreenReaders(widget, declared);
    control->widget = widget;
    return control;
}

PropertyValue readControlProperty(const FormControl& control, Property property) {
    QWidget* widget = control.widget;
    if (property == Property::Visible) {
        // For a timer, Visible means running, which lets handlers start and stop it with the same
        // property that shows and hides a widget.
        if (control.timer) return control.timer->isActive();
        // The control's own visibility flag, whether or not its window is shown.
        return widget != nullptr && !widget->isHidden();
    }
    if (widget == nullptr) return {};
    switch (property) {
        case Property::Caption:
            if (auto* link = qobject_cast<HyperlinkLabel*>(widget)) return toStdString(link->text());
            // The kind is tested as well as the class, because a picture box is a QLabel too and
            // has no caption to report.
            if (auto* label = qobject_cast<QLabel*>(widget); label && control.kind == ControlKind::Label)
                return toStdString(label->text());
            if (auto* button = qobject_cast<QPushButton*>(widget)) return toStdString(button->text());
            return {};
        case Property::Address:
            if (auto* browser = qobject_cast<BrowserView*>(widget)) return toStdString(browser->address());
            if (auto* link = qobject_cast<HyperlinkLabel*>(widget)) return toStdString(link->address());
            return {};
        case Property::Movie:
            if (auto* player = qobject_cast<FlashPlayerView*>(widget)) return toStdString(player->movie());
            return {};
        case Property::LoadFailed:
            // LoadFailed can only be read; writeControlProperty() refuses it in its default case.
            if (auto* player = qobject_cast<FlashPlayerView*>(widget)) return player->loadFailed();
            if (auto* browser = qobject_cast<BrowserView*>(widget)) return browser->loadFailed();
            return {};
        case Property::CurrentGroup:
            if (auto* menu = qobject_cast<RollupMenu*>(widget)) return menu->currentGroup();
            return {};
        case Property::CurrentItem:
            if (auto* menu = qobject_cast<RollupMenu*>(widget)) return menu->currentItem();
            return {};
        case Property::Position:
            if (auto* bar = qobject_cast<QProgressBar*>(widget)) return bar->value();
            return {};
        default:
            return {};
    }
}

// Returns true only if the control has the property and the value holds the matching type;
// otherwise nothing is changed.
bool writeControlProperty(FormControl& control, Property property, const PropertyValue& value) {
    QWidget* widget = control.widget;
    if (property == Property::Visible) {
        if (!std::holds_alternative<bool>(value)) return false;
        if (control.timer) {
            // Starting a timer that already runs begins its interval anew. One with an interval of
            // 0 is left stopped, since Qt would fire it on each pass of the event loop, yet the
            // write still counts as accepted.
            if (std::get<bool>(value) && control.timer->interval() > 0) control.timer->start();
            if (!std::get<bool>(value)) control.timer->stop();
            return true;
        }
        if (widget == nullptr) return false;
        widget->setVisible(std::get<bool>(value));
        return true;
    }
    if (widget == nullptr) return false;
    // At most one of these two pointers is set; a null one means the value has another type, and
    // the cases below then refuse it.
    const auto* text = std::get_if<std::string>(&value);
    const auto* number = std::get_if<int>(&value);
    switch (property) {
        case Property::Caption:
            if (!text) return false;
            // Hyperlinks share this path because they are QLabels; the test of the kind keeps text
            // from replacing the picture of a picture box.
            if (auto* label = qobject_cast<QLabel*>(widget);
                label && (control.kind == ControlKind::Label || control.kind == ControlKind::Hyperlink)) {
                label->setText(toQString(*text));
                return true;
            }
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                button->setText(toQString(*text));
                return true;
            }
            return false;
        case Property::Address:
            if (!text) return false;
            if (auto* browser = qobject_cast<BrowserView*>(widget)) {
                browser->setAddress(toQString(*text));
                return true;
            }
            if (auto* link = qobject_cast<HyperlinkLabel*>(widget)) {
                link->setAddress(toQString(*text));
                return true;
            }
            return false;
        case Property::Movie:
            if (auto* player = qobject_cast<FlashPlayerView*>(widget); player && text) {
                player->setMovie(toQString(*text));
                return true;
            }
            return false;
        case Property::CurrentGroup:
            if (auto* menu = qobject_cast<RollupMenu*>(widget); menu && number) {
                menu->setCurrentGroup(*number);
                return true;
            }
            return false;
        case Property::CurrentItem:
            if (auto* menu = qobject_cast<RollupMenu*>(widget); menu && number) {
                menu->setCurrentItem(*number);
                return true;
            }
            return false;
        case Property::Position:
            if (auto* bar = qobject_cast<QProgressBar*>(widget); bar && number) {
                // QProgressBar ignores a value outside its range, so without the clamp 130 would
                // leave the old position standing instead of showing 100.
                bar->setValue(std::clamp(*number, 0, 100));  // beyond the range shows full or empty
                return true;
            }
            return false;
        default:
            return false;
    }
}

bool openControlHyperlink(const FormControl& control) {
    // False means either that the control is no hyperlink, or has no widget, or that open() itself
    // reported failure.
    auto* link = qobject_cast<HyperlinkLabel*>(control.widget.data());
    return link != nullptr && link->open();
}

}  // namespace qm::qt
