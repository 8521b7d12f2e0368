#pragma once
// The names a page's download is saved under in the user's download folder.
#include <QDir>
#include <QString>

namespace qm::qt {

// A download is written under its final name plus this, and renamed once complete.
inline constexpr char kPartialDownloadSuffix[] = ".part";

// The server's file name made safe on every file system the client runs on: only its last path
// component, no control characters, none of < > : " / \ | ? *, no leading dots, no trailing dots
// or blanks, no device name of Windows (judged on the part
// before the first dot), at most kMaxDownloadNameBytes bytes of UTF-8 (the
// extension kept); "下载文件" when nothing is left.
QString safeDownloadName(const QString& suggested);
inline constexpr int kMaxDownloadNameBytes = 200;

// True when opening a file of this name, or of the type the server gives it, runs a program or
// starts one (Windows programs, scripts, shortcuts and installers, Linux desktop entries, shell
// scripts, installable packages, disk images a desktop mounts and runs from): such a file is never
// saved without asking the user. The name is judged by its extension and by the type the desktop
// gives that name (the shared MIME database, as GIO types files), so ".kdelnk" is a launcher too.
bool isProgramOrLauncher(const QString& name, const QString& serverType = {});

// True when the file's bytes are those of a program or launcher, whatever its name: a desktop
// entry, an executable or shared library, a script with "#!", a Windows program.
bool holdsProgramOrLauncher(const QString& path);

// A name in folder that no file holds yet, nor a partial download (a file whose name starts with
// the name plus ".part"), nor the running downloads (taken): the name itself, else
// "stem (1).ext", "stem (2).ext", ...; empty when none of the first thousand is free.
QString freeDownloadName(const QDir& folder, const QString& name, const QStringList& taken = {});

}  // namespace qm::qt
