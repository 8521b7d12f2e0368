#include "platform/qt/browser/download_names.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QRegularExpression>

namespace qm::qt {

namespace {

// Windows opens a device, not a file, for a name whose part before the first dot, without the
// blanks and dots it drops at its end, is a device name: "nul.tar.gz", "aux .c.txt", "COM¹.txt".
bool isWindowsDeviceName(const QString& name) {
    static const QRegularExpression device(
        QStringLiteral("^(con|prn|aux|nul|com[0-9\u00B9\u00B2\u00B3]|lpt[0-9\u00B9\u00B2\u00B3]|conin\\$|conout\\$|clock\\$)$"),
        QRegularExpression::CaseInsensitiveOption);
    QString first = name.section(u'.', 0, 0);
    while (first.endsWith(u' ')) first.chop(1);
    return device.match(first).hasMatch();
}

// The stem and the extension (with its dot) of a name; a name without a dot, or whose only dot
// leads, has no extension.
std::pair<QString, QString> split(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) return {name, {}};
    return {name.left(dot), name.mid(dot)};
}

// Cuts text to at most maxBytes bytes of UTF-8, never inside a character.
QString cutToBytes(const QString& text, int maxBytes) {
    QString cut = text;
    while (cut.toUtf8().size() > maxBytes) {
        cut.chop(1);
        if (!cut.isEmpty() && cut.back().isHighSurrogate()) cut.chop(1);
    }
    return cut;
}

}  // namespace

QString safeDownloadName(const QString& suggested) {
    QString name = suggested.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    QString clean;
    for (const QChar c : std::as_const(name)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Format) continue;
        clean += QStringLiteral("<>:\"|?*").contains(c) ? QChar(u'_') : c;
    }
    clean = clean.trimmed();
    while (clean.startsWith(u'.')) clean.remove(0, 1);
    while (clean.endsWith(u'.') || clean.endsWith(u' ')) clean.chop(1);
    if (isWindowsDeviceName(clean)) clean.prepend(u'_');
    auto [stem, extension] = split(clean);
    if (extension.toUtf8().size() > 20) {  // not an extension anyone opens the file by
        stem += extension;
        extension.clear();
    }
    stem = cutToBytes(stem.trimmed(), kMaxDownloadNameBytes - int(extension.toUtf8().size())).trimmed();
    if (stem.isEmpty()) stem = QStringLiteral("下载文件");
    return stem + extension;
}

namespace {

// The types the desktop runs or opens into a program (and every type derived from them).
bool isProgramType(const QMimeType& type) {
    static const char* const kProgramTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/vnd.microsoft.portable-executable", "application/x-msi",
        "application/x-ms-shortcut", "application/x-java-jnlp-file", "application/java-archive",
        "application/x-java-archive", "application/vnd.debian.binary-package", "application/x-rpm",
        "application/vnd.flatpak.ref", "application/vnd.flatpak.repo", "application/vnd.appimage",
        "application/x-iso9660-image", "application/x-cd-image", "application/x-raw-disk-image",
        "application/x-vhd-disk", "application/x-vhdx-disk", "application/x-apple-diskimage",
        "application/x-perl", "text/x-python", "text/x-python3", "application/x-ruby",
        "application/x-csh", "application/x-bat", "application/x-powershell"};
    if (!type.isValid()) return false;
    for (const char* program : kProgramTypes)
        if (type.inherits(QLatin1String(program))) return true;
    return false;
}

}  // namespace

bool isProgramOrLauncher(const QString& name, const QString& serverType) {
    static const QStringList kProgramExtensions{
        // Windows: programs, installers, scripts the system runs, shortcuts and settings it follows.
        "exe", "com", "scr", "pif", "cpl", "msi", "msp", "mst", "msc", "dll", "ocx", "sys", "bat", "cmd", "vbs",
        "vbe", "js", "jse", "wsf", "wsh", "wsc", "hta", "ps1", "psm1", "psd1", "ps1xml", "reg", "inf", "lnk",
        "url", "scf", "website", "library-ms", "settingcontent-ms", "application", "appref-ms", "gadget", "chm",
        "jar", "appx", "msix", "appxbundle", "msixbundle", "appinstaller", "msu", "diagcab", "xbap", "sct",
        "shb", "shs", "wsb", "xll", "iso", "img", "vhd", "vhdx",
        // Linux and other systems: launchers, scripts, programs and packages.
        "desktop", "kdelnk", "sh", "bash", "zsh", "csh", "ksh", "run", "bin", "appimage", "deb", "rpm", "flatpakref",
        "flatpakrepo", "snap", "py", "pl", "rb", "command", "tool", "app", "pkg", "dmg", "jnlp"};
    const QMimeDatabase types;
    if (!serverType.isEmpty() && isProgramType(types.mimeTypeForName(serverType.section(u';', 0, 0).trimmed())))
        return true;
    if (isProgramType(types.mimeTypeForFile(name, QMimeDatabase::MatchExtension))) return true;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return false;
    // What a system looks at: the last extension, whatever its case (a safe name has no dots or
    // blanks at its end, which Windows would drop).
    return kProgramExtensions.contains(name.mid(dot + 1).toLower());
}

bool holdsProgramOrLauncher(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4096);
    // A desktop entry is run by its contents, wherever its first group starts.
    if (head.contains("[Desktop Entry]") || head.startsWith("#!") || head.startsWith("MZ") ||
        head.startsWith("\x7f" "ELF"))
        return true;
    return isProgramType(QMimeDatabase().mimeTypeForData(head));
}

QString freeDownloadName(const QDir& folder, const QString& name, const QStringList& taken) {
    const QStringList present = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    const auto used = [&](const QString& candidate) {
        if (taken.contains(candidate, Qt::CaseInsensitive)) return true;
        const QString partial = candidate + QLatin1String(kPartialDownloadSuffix);
        for (const QString& entry : present)
            if (entry.compare(candidate, Qt::CaseInsensitive) == 0 || entry.startsWith(partial, Qt::CaseInsensitive))
                return true;
        return false;
    };
    const auto [stem, extension] = split(name);
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? name : QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(extension);
        if (!used(candidate)) return candidate;
    }
    return {};
}

}  // namespace qm::qt
