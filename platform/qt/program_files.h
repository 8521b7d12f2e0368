#pragma once
// Where the client finds its own files, always relative to the program, never through the build
// tree or an environment variable: installed, the program is <prefix>/bin/quillmere and its data
// (the Ruffle bundle, the installer trust anchors) lies in <prefix>/share/quillmere; in the build
// tree the same files lie next to the program.
#include <QString>

namespace qm::qt {

// The folder of the running program file.
QString programDirectory();

// The installed data folder of a program in programDir (<prefix>/share/quillmere for a program in
// <prefix>/bin) when that folder exists, else an empty string.
QString installedDataDirectoryOf(const QString& programDir);

// True when the program runs from an installed layout: its installed data folder exists.
bool runsInstalled();

// <prefix>/share/quillmere when the program runs from an installed layout, else the program's folder.
QString programDataDirectory();

// A file of the program's data: a relative path is taken inside programDataDirectory(), an absolute
// path is kept.
QString programDataFile(const QString& path);

}  // namespace qm::qt
