#pragma once
// platform/qt/host/: the program on its system: where its own files lie and what differs by OS.
//
// Where the client finds its own files, always relative to the program, never through the build
// tree or an environment variable: installed, the program is <prefix>/bin/quillmere and its data
// (the Ruffle bundle, the installer trust anchors) lies in <prefix>/share/quillmere; in the build
// tree the same files lie next to the program.
#include <QString>

namespace qm::qt {

// The folder of the running program file.
QString programDirectory();

// True when the client may take code or trust from files in this folder: no other account can write
// to it or put another folder in its place (os::directoryPathIsPrivate). A folder that another
// account made, or could make, beside a portable copy is never read.
bool isTrustedDataFolder(const QString& folder);

// The installed data folder of a program in programDir (<prefix>/share/quillmere for a program in
// <prefix>/bin) when that folder exists and is a trusted data folder, else an empty string.
QString installedDataDirectoryOf(const QString& programDir);

// Where the installer trust anchors named by the setting are read for a program in programDir: an
// absolute name as it is; a relative one beside the program, then in its installed data folder
// (<prefix>/share/quillmere beside <prefix>/bin or <prefix>/libexec/quillmere), the first that
// exists in a trusted data folder; empty when none does.
QString trustAnchorsFileFor(const QString& setting, const QString& programDir);

// True when the program runs from an installed layout: its installed data folder exists.
bool runsInstalled();

// <prefix>/share/quillmere when the program runs from an installed layout, else the program's folder.
QString programDataDirectory();

// A file of the program's data: a relative path is taken inside programDataDirectory(), an absolute
// path is kept.
QString programDataFile(const QString& path);

}  // namespace qm::qt
