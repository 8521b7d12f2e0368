#pragma once
// The keyboard of a form window as a whole: Tab and Shift+Tab go round the controls that can be
// used, in reading order (the declared order of the form), and the menu bar's groups open with
// their access keys.
#include <span>

#include "platform/form.h"

class QWidget;

namespace qm::qt {

class FormWindow;

// The control shows in its window (it and its containers are shown) and no later sibling, of it
// or of one of its containers, covers it entirely (the main browser under a shown panel).
bool userSees(const QWidget* widget, const QWidget* window);

// Moves the focus to the next (or previous) stop after the control that holds it, round the
// window: the toolbar's keyboard button, the roll-up menu, a browser's page, buttons, links and
// pressable labels and pictures that show. Flash players are no stop, nor a control that a
// later sibling covers entirely (the main browser under a shown panel). False when the window has
// no stop at all.
bool moveFocusInReadingOrder(FormWindow& window, bool next);

// Alt plus a group's access key opens that group of the menu bar, and F10 the first one. The
// captions stay as they are: no letter is added, nothing is underlined.
void addMenuAccessKeys(FormWindow& window, std::span<const MenuEntry> menu);

}  // namespace qm::qt
