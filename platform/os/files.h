#pragma once
// Files the way the single-instance guard needs them: a rewrite that keeps the file's identity,
// a delete that fails while another process holds the file, and held files that stay open (and
// locked) until the process ends. Paths are UTF-8.
//
// A held file is named by a file number (> 0) from a process-wide table; its descriptor or handle
// is never closed before the process ends and is never inherited by child processes.
#include <cstdint>
#include <span>
#include <string>

namespace qm::os {

// Creates the file, or truncates it and rewrites it in place (never a rename, so a lock another
// process holds on the file stays on it). True when every byte was written. A link at the path is
// never followed: the write fails rather than create or change the file it points to.
bool writeFileInPlace(const std::string& path, std::span<const std::uint8_t> bytes);

// Writes the file so that a reader (another copy of the client starting at the same moment) sees
// the old content or the new, never a part: a new file beside it is renamed over the old one. A
// file that does not exist yet, or that a process holds (the single-instance lock file), is written
// in place instead, so that a lock keeps standing on the file the path names.
bool writeFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

// True when the path names an existing file that is not a directory.
bool fileExists(const std::string& path);

// Deletes the file. False when it is missing, on any error, or while another process holds it
// (Windows: keeps it open without delete sharing; POSIX: holds the lock taken by lockHeldFile).
bool deleteFileUnlessHeld(const std::string& path);

// True when another process holds the file now (the lock of lockHeldFile, or on Windows its
// byte-range lock): a running copy, as opposed to a file that merely cannot be deleted (one left
// by another account in a shared directory). False when the file is missing or cannot be opened,
// and when it belongs to another account: a file of another account's, held or not, is no running
// copy of this one's.
bool fileIsHeld(const std::string& path);

// Opens an existing file and keeps it open until the process ends. Returns its file number, or 0
// on failure, also when the path names a link. On Windows the file is opened without delete sharing.
int openHeldFile(const std::string& path);

// Takes an exclusive, non-blocking lock on the whole held file. False when another process (or
// another opening in this one) holds it, or when the number is unknown. Locking again what this
// number already holds succeeds.
bool lockHeldFile(int fileNumber);

// True when the held file is the file the path names right now (same device and inode on POSIX,
// same volume and file index on Windows). Start-up uses it after lockHeldFile to notice that
// another copy deleted and re-created the file between this copy's write and lock.
bool heldFileIsStillAt(int fileNumber, const std::string& path);

}  // namespace qm::os
