#pragma once
// Temporary files of a program of which several copies may run at once for one user, sharing one folder.
// Each copy writes only into a folder of its own inside the shared one ("Process_XXXXXX", mode 0700) and
// holds an advisory lock (flock) on that folder for as long as it runs; the kernel lets the lock go when the
// copy ends, however it ends. A copy deletes only its own files that nothing holds any more, and the
// folders whose lock nobody holds: those of copies that have ended. Files lying loose in the shared
// folder belong to no lock and are left alone.
#include <string>
#include <vector>

namespace platform {

// This copy's own folder inside shared (created with the shared folder when missing), ending in '/'.
// Throws EFolderError when it cannot be made.
std::string OwnTemporaryFolder(const std::string& shared);

// Writes bytes into a new file prefix + N + suffix of this copy's folder, with the smallest N from the
// prefix's counter on that names no file there yet (nothing is ever written through an existing name or
// link), mode 0600, and holds it. Answers its path. Throws EFolderError.
std::string WriteHeldTemporaryFile(const std::string& shared, const std::string& prefix,
                                   const std::string& suffix, const std::string& bytes);

// Counted holds on a file; when the last is dropped the file is released for deletion.
void HoldTemporaryFile(const std::string& path);
void DropTemporaryFile(const std::string& path);
bool IsTemporaryFileHeld(const std::string& path);

// The files released since the last call, handed over to the caller; the name counters start again.
std::vector<std::string> TakeReleasedTemporaryFiles();

// Deletes what is no longer in use: the released files, every file of this copy's folder that nothing
// holds, and the folders of copies that have ended. Answers false when a file could not be deleted.
bool DeleteUnusedTemporaryFiles(const std::string& shared);

} // namespace platform
