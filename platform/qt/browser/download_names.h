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

// True when opening a file of this name runs a program or starts one (Windows programs, scripts
// and shortcuts, Linux desktop entries, shell scripts, installable packages): such a file is
// never saved without asking the user.
bool isProgramOrLauncherName(const QString& name);

// A name in folder that no file holds yet, nor a partial download (a file whose name starts with
// the name plus ".part"), nor the running downloads (taken): the name itself, else
// "stem (1).ext", "stem (2).ext", ...; empty when none of the first thousand is free.
QString freeDownloadName(const QDir& folder, const QString& name, const QStringList& taken = {});

}  // namespace qm::qt
