#pragma once
// Qt's and Qt WebEngine's own texts in Chinese (dialog buttons, the print dialog, the engine's
// form messages), whatever the system's language: the client's whole interface is Chinese.
namespace qm::qt {

// After QApplication and before the web engine starts (initWebEnvironment): the engine takes its
// language when it starts. Loads Qt's translations from Qt's translations folder (Debian's
// qt6-translations-l10n); without them Qt's texts stay English and the log says so.
void installChineseTranslations();

}  // namespace qm::qt
