/*
 * Keeps one process-wide book, behind one mutex, of the folders this process has locked, the hold
 * counts of files and the files released for deletion. Writing a file first finds or makes the
 * locked folder, then creates the file and counts one hold. Dropping the last hold moves the path
 * to the released list, which the cleanup deletes or a caller takes over. The cleanup also sweeps
 * this copy's folder and those of ended copies. An exit handler, registered with the first folder
 * made, removes this copy's folders.
 */
#include "platform/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Folders.h"

namespace platform {

namespace {

constexpr const char* kOwnPrefix = "Process_";

struct OwnFolder {
    std::string path; // ends in '/'
    int fd = -1;      // holds the lock
    // The process that made the entry: a forked child inherits the book and tells by this that the
    // folder is its parent's.
    pid_t pid = 0;
};

struct Book {
    std::mutex lock;
    std::map<std::string, OwnFolder> folders; // by shared folder
    // Path to number of holds. An entry is erased when it reaches zero, so being present means
    // being held.
    std::map<std::string, int32_t> held;
    std::vector<std::string> released;
    std::map<std::string, int32_t> counters; // by prefix
    bool exitHandler = false;
};

// Never freed: textures in statics of other units drop their files after this unit's statics are gone.
Book& TheBook() {
    static Book* book = new Book;
    return *book;
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Tells whether path still names the directory open as fd. Comparing device and inode catches a
// folder that was deleted and made anew under the same name.
bool SameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return fstat(fd, &a) == 0 && lstat(path.c_str(), &b) == 0 && S_ISDIR(b.st_mode) && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// Deletes what a folder opened as fd holds (files only: nothing else is ever written there), then the
// folder itself.
void RemoveFolder(int fd, const std::string& path) {
    // closedir closes the descriptor it was given, so it gets a duplicate: fd, and the lock on it,
    // stay with the caller.
    if (DIR* dir = fdopendir(dup(fd))) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (unlinkat(fd, name.c_str(), 0) != 0 && errno == EISDIR) {
                std::error_code ec;
                std::filesystem::remove_all(path + name, ec);
            }
        }
        closedir(dir);
    }
    rmdir(path.c_str());
}

void RemoveOwnFoldersAtExit() {
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    for (auto& [shared, own] : book.folders) {
        // A forked child shares the lock but not the folder's life.
        if (own.pid != getpid() || own.fd < 0) continue;
        // Removed while the lock is still held; closing the descriptor afterwards lets the lock
        // go.
        if (SameFile(own.fd, own.path)) RemoveFolder(own.fd, own.path);
        close(own.fd);
        own.fd = -1;
    }
}

// The book's lock is held.
const std::string& OwnFolderLocked(Book& book, const std::string& sharedFolder) {
    const std::string shared = WithSlash(sharedFolder);
    auto it = book.folders.find(shared);
    if (it != book.folders.end() && it->second.pid == getpid() && it->second.fd >= 0 &&
        SameFile(it->second.fd, it->second.path))
        return it->second.path;
    // The entry is stale: its folder is gone or replaced, or it came through a fork. Only the
    // process that made it closes the descriptor.
    if (it != book.folders.end()) {
        if (it->second.fd >= 0 && it->second.pid == getpid()) close(it->second.fd);
        book.folders.erase(it);
    }
    if (mkdir(shared.c_str(), 0700) != 0 && errno != EEXIST)
        throw EFolderError("cannot create " + shared + ": " + std::strerror(errno));
    // Another copy's sweep may take a folder between its making and its locking: then make another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // mkdtemp replaces the X's in place, so name holds the real folder name afterwards.
        std::string name = shared + kOwnPrefix + "XXXXXX";
        if (!mkdtemp(name.data()))
            throw EFolderError("cannot create a folder in " + shared + ": " + std::strerror(errno));
        const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // Waits while a sweep holds the lock. By the time it is granted the sweep may have deleted
        // the folder, leaving a lock on something without a name; SameFile notices and the loop
        // makes another.
        if (flock(fd, LOCK_EX) != 0 || !SameFile(fd, name)) {
            close(fd);
            continue;
        }
        if (!book.exitHandler) {
            std::atexit(RemoveOwnFoldersAtExit);
            book.exitHandler = true;
        }
        OwnFolder& own = book.folders[shared];
        own.path = name + '/';
        own.fd = fd;
        own.pid = getpid();
        return own.path;
    }
    throw EFolderError("cannot keep a folder of this program in " + shared);
}

// Deletes the folders of copies that have ended: the ones whose lock can be taken.
void RemoveAbandonedFolders(const std::string& shared, const std::string& own) {
    DIR* dir = opendir(shared.c_str());
    if (!dir) return;
    std::vector<std::string> candidates;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // rfind with position 0 matches only at the start of the name. This copy's own folder is
        // left out.
        if (name.rfind(kOwnPrefix, 0) == 0 && shared + name + '/' != own) candidates.push_back(shared + name);
    }
    closedir(dir);
    for (const std::string& path : candidates) {
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // The attempt does not wait: it fails while a running copy holds the lock, and that folder
        // is left alone. The path is checked again after locking, as another sweep may have
        // removed the folder since it was listed.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) RemoveFolder(fd, path + '/');
        close(fd);
    }
}

} // namespace

std::string OwnTemporaryFolder(const std::string& shared) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    // Answers a copy, made before the guard is released, because the entry behind the reference
    // may be erased by a later call.
    return OwnFolderLocked(book, shared);
}

std::string WriteHeldTemporaryFile(const std::string& shared, const std::string& prefix,
                                   const std::string& suffix, const std::string& bytes) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    const std::string folder = OwnFolderLocked(book, shared);
    for (;;) {
        // Counts on until a name is free: with prefix "a" and suffix ".x", if a1.x and a2.x exist,
        // O_EXCL fails twice with EEXIST and a3.x is made.
        const int32_t n = ++book.counters[prefix];
        const std::string path = folder + prefix + std::to_string(n) + suffix;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            throw EFolderError("cannot create " + path + ": " + std::strerror(errno));
        }
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // Saved first, since close and unlink may change errno before the message is
                // built.
                const int err = errno;
                close(fd);
                unlink(path.c_str());
                throw EFolderError("cannot write " + path + ": " + std::strerror(err));
            }
            done += size_t(w);
        }
        close(fd);
        ++book.held[path];
        return path;
    }
}

void HoldTemporaryFile(const std::string& path) {
    if (path.empty()) return;
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    ++book.held[path];
}

void DropTemporaryFile(const std::string& path) {
    if (path.empty()) return;
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    auto it = book.held.find(path);
    // With two holds the first drop leaves 1 and returns; the second reaches 0 and releases the
    // file. Dropping a path nobody holds does nothing.
    if (it == book.held.end() || --it->second > 0) return;
    book.held.erase(it);
    book.released.push_back(path);
}

bool IsTemporaryFileHeld(const std::string& path) {
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    return book.held.count(path) != 0;
}

std::vector<std::string> TakeReleasedTemporaryFiles() {
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    // Numbering can restart at 1 because creation skips names that still exist.
    book.counters.clear();
    return std::exchange(book.released, {});
}

bool DeleteUnusedTemporaryFiles(const std::string& sharedFolder) {
    const std::string shared = WithSlash(sharedFolder);
    Book& book = TheBook();
    std::lock_guard<std::mutex> guard(book.lock);
    bool ok = true;
    // A released file may have been held again since, so the count is checked before deleting. One
    // that is already gone is no failure.
    for (const std::string& path : std::exchange(book.released, {}))
        if (!book.held.count(path) && unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
    book.counters.clear();
    std::string own;
    if (auto it = book.folders.find(shared);
        it != book.folders.end() && it->second.pid == getpid() && it->second.fd >= 0) {
        own = it->second.path;
        if (DIR* dir = opendir(own.c_str())) {
            // Names are gathered before anything is deleted, so the folder does not change while
            // it is being read.
            std::vector<std::string> unused;
            while (dirent* entry = readdir(dir)) {
                const std::string path = own + entry->d_name;
                if (entry->d_name[0] != '.' && !book.held.count(path)) unused.push_back(path);
            }
            closedir(dir);
            for (const std::string& path : unused)
                if (unlink(path.c_str()) != 0 && errno != ENOENT) ok = false;
        }
    }
    // With no folder of our own here, own is empty and excludes nothing. Failures in this sweep do
    // not affect the answer.
    RemoveAbandonedFolders(shared, own);
    return ok;
}

} // namespace platform
