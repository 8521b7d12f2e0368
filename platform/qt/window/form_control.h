#pragma once
// One live control of a form window: the declared name and kind and the widget (or timer) that
// stands for it, with typed property access.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <QPointer>
#include <QWidget>

#include "platform/form.h"
#include "platform/window_runtime.h"

class QTimer;

namespace qm::qt {

// Reports an event of a control: its source name, kind and arguments; the answer is the handler's
// (that of a query such as PlayingQuery).
using ControlEventFn = std::function<bool(const std::string& source, EventKind kind, int a, int b, int c)>;

struct FormControl {
    std::string name;
    ControlKind kind = ControlKind::Label;
    QPointer<QWidget> widget;  // null for timers
    QPointer<QTimer> timer;    // timers only
};

// Creates the control as declared inside `parent` (at its geometry, font, colours and visibility)
// and wires its events to `report`. Timers are started at once.
std::unique_ptr<FormControl> createControl(const ControlDecl& declared, QWidget* parent, const ControlEventFn& report);

// The property's value, or monostate when the control's kind has no such property.
PropertyValue readControlProperty(const FormControl& control, Property property);
// False when the control's kind has no such property or the value has the wrong type.
bool writeControlProperty(FormControl& control, Property property, const PropertyValue& value);

// Opens a hyperlink control's address in the system web browser; false for other kinds.
bool openControlHyperlink(const FormControl& control);

QString toQString(std::string_view text);
std::string toStdString(const QString& text);

}  // namespace qm::qt
