/*
 * Chooses an installed Song face and builds the fonts of the controls. installClientFonts
 * registers that face as a substitute, so that fonts asked for by the kSongFamily name, here or in
 * a declaration, resolve to it. It needs the QApplication and belongs before the first text is
 * drawn.
 */
#include "platform/qt/window/ui_fonts.h"

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>
#include <QString>
#include <QStringList>

namespace qm::qt {
namespace {

// Song faces in order of preference; the first one installed wins.
const QStringList& songFaceCandidates() {
    static const QStringList faces{
        QStringLiteral("SimSun"),          // Windows
        QStringLiteral("NSimSun"),         // Windows
        QStringLiteral("AR PL UMing CN"),  // Debian fonts-arphic-uming
        QStringLiteral("AR PL UMing TW"),
        QStringLiteral("AR PL SungtiL GB"),
        QStringLiteral("Noto Serif CJK SC"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("WenQuanYi Zen Hei"),
    };
    return faces;
}

// The order of the candidates decides, not that of the system's list. The result is empty when
// none is installed.
QString installedSongFace() {
    const QStringList installed = QFontDatabase::families();
    for (const QString& face : songFaceCandidates()) {
        if (installed.contains(face, Qt::CaseInsensitive)) return face;
    }
    return {};
}

}  // namespace

void installClientFonts() {
    const QString face = installedSongFace();
    // With no candidate installed, nothing is substituted and Qt's own font matching picks a face.
    if (!face.isEmpty()) {
        // On Windows "宋体" is SimSun's own localized name; the substitution changes nothing there.
        if (face.compare(QStringLiteral("SimSun"), Qt::CaseInsensitive) != 0) {
            QFont::insertSubstitution(QString::fromUtf8(kSongFamily), face);
            QFont::insertSubstitution(QStringLiteral("SimSun"), face);
        }
    }
    QApplication::setFont(defaultControlFont());
}

QFont defaultControlFont() {
    QFont font(QString::fromUtf8(kSongFamily));
    font.setPixelSize(kDefaultPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

// Each missing part falls back on its own: an empty family to kSongFamily, a height of zero or
// less to kDefaultPixelSize. A weight outside the range is clamped, so 1000 becomes 900.
QFont fontFor(const FontDecl* declared) {
    if (declared == nullptr) return defaultControlFont();
    QFont font(declared->family.empty() ? QString::fromUtf8(kSongFamily)
                                        : QString::fromUtf8(declared->family.data(),
                                                            static_cast<qsizetype>(declared->family.size())));
    font.setPixelSize(declared->pixelHeight > 0 ? declared->pixelHeight : kDefaultPixelSize);
    // Windows weights (100..900) map onto Qt's weights of the same scale.
    font.setWeight(static_cast<QFont::Weight>(std::clamp(declared->weight, 100, 900)));
    return font;
}

}  // namespace qm::qt
