#pragma once
// What screen readers learn of the form controls: their names and descriptions from the declared
// form, and the roles and actions of the controls that draw themselves (the roll-up menu, links,
// pictures, Flash players, the toolbar), through interfaces Qt's accessibility bridge (at-spi on
// Linux, UI Automation on Windows) asks for.
#include "platform/form.h"

class QWidget;

namespace qm::qt {

// Gives a created control its accessible name and description. The first call installs the
// interfaces of the project's own controls.
void describeForScreenReaders(QWidget* widget, const ControlDecl& declared);

}  // namespace qm::qt
