#pragma once
// What screen readers learn of the form controls: their names and descriptions from the declared
// form, and the roles and actions of the controls that draw themselves (the roll-up menu, links,
// pictures, Flash players, the toolbar), through interfaces Qt's accessibility bridge (at-spi on
// Linux, UI Automation on Windows) asks for.
#include "platform/form.h"

class QWidget;

namespace qm::qt {

// Installs the interfaces of the project's own windows and controls; later calls do nothing. A
// window calls it before it first changes (its title): Qt keeps the interface it made first.
void installAccessibleInterfaces();

// Gives a created control its accessible name and description (installing the interfaces first).
void describeForScreenReaders(QWidget* widget, const ControlDecl& declared);

}  // namespace qm::qt
