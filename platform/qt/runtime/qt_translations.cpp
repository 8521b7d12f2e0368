/*
 * Makes Chinese (China) the default locale and installs a translator for each Qt catalogue that
 * loads, logging a warning for one that does not.
 */
#include "platform/qt/runtime/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "core/log.h"

namespace qm::qt {

void installChineseTranslations() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* catalogue : {"qtbase", "qtwebengine"}) {
        // The application is the parent because installTranslator keeps only the pointer, so the
        // object must outlive this function.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QLatin1String(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
            logMessage(LogLevel::Warning, std::string("translations: ") + catalogue + "_zh_CN.qm not found in " +
                                              folder.toStdString() + "; Qt's own texts stay English");
        }
    }
}

}  // namespace qm::qt
