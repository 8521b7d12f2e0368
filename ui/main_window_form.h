#pragma once
#include "core/settings.h"
#include "platform/form.h"

namespace qm {

// MainWindow as declared: settings, every control, the menu. The two outside addresses of its
// hyperlinks come from the settings.
FormDecl mainWindowForm(const Settings& settings);

}  // namespace qm
