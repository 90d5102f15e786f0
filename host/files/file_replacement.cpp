#include "host/files/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// A file name stays within NAME_MAX with the prefix and suffix added.
constexpr size_t TemporaryBaseBytes = 200;
constexpr int TemporaryAttempts = 100;
constexpr size_t TemporarySuffixDigits = 6;

void noteError(FileReplacement* r, int error) {
  if (r->error == 0) r->error = error != 0 ? error : EIO;
}

ssize_t readReplacement(void* cookie, char* buffer, size_t size) {
  auto* r = static_cast<FileReplacement*>(cookie);
  ssize_t n;
  do {
    n = read(r->fd, buffer, size);
  } while (n < 0 && errno == EINTR);
  if (n < 0) noteError(r, errno);
  return n;
}

// The whole buffer or nothing: the stream then marks itself failed, and the
// reason is kept for the message.
ssize_t writeReplacement(void* cookie, const char* buffer, size_t size) {
  auto* r = static_cast<FileReplacement*>(cookie);
  for (size_t done = 0; done < size;) {
    ssize_t n = write(r->fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      noteError(r, n < 0 ? errno : ENOSPC);
      return 0;
    }
    done += size_t(n);
  }
  return ssize_t(size);
}

int seekReplacement(void* cookie, off64_t* offset, int whence) {
  auto* r = static_cast<FileReplacement*>(cookie);
  off_t at = lseek(r->fd, off_t(*offset), whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int closeReplacement(void* cookie) {
  auto* r = static_cast<FileReplacement*>(cookie);
  int closed = close(r->fd);
  if (closed != 0) noteError(r, errno);
  r->fd = -1;
  return closed;
}

// The file a path leads to: a link's target, so that the link stays.
std::string resolvedPath(const char* path) {
  struct stat link;
  if (lstat(path, &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path, nullptr);
  if (real == nullptr) return path;  // a dangling link is replaced
  std::string target = real;
  std::free(real);
  return target;
}

// The new files of a path are named ".BASE.newXXXXXX" in its folder.
struct TemporaryNames {
  std::string folder;  // with its '/', or empty for the current folder
  std::string prefix;  // ".BASE.new"
};

TemporaryNames temporaryNames(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.size() > TemporaryBaseBytes) base.resize(TemporaryBaseBytes);
  return {folder, "." + base + ".new"};
}

bool isTemporaryName(const TemporaryNames& names, const char* name) {
  size_t length = std::strlen(name);
  if (length != names.prefix.size() + TemporarySuffixDigits ||
      names.prefix.compare(0, std::string::npos, name, names.prefix.size()) != 0)
    return false;
  for (size_t i = names.prefix.size(); i < length; i++)
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

// Removes the new files of earlier writers of path that no live writer
// holds: a killed writer's lock went with it. Best effort.
void removeAbandonedTemporaries(const std::string& path) {
  const TemporaryNames names = temporaryNames(path);
  DIR* folder = opendir(names.folder.empty() ? "." : names.folder.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = readdir(folder)) {
    if (!isTemporaryName(names, entry->d_name)) continue;
    const std::string file = names.folder + entry->d_name;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(file.c_str());
    close(fd);
  }
  closedir(folder);
}

// Whether fd, locked, is still the file of that name: a writer that lost
// the race with a removal above tries another name.
bool holdsItsName(int fd, const std::string& name) {
  struct stat opened, named;
  return flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 &&
         stat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

// A name no other file has, in the folder of path, starting with '.'; the
// new file is locked while it is written.
int createTemporaryBeside(const std::string& path, std::string* temporary) {
  static std::atomic<unsigned> counter{0};
  const TemporaryNames names = temporaryNames(path);
  for (int attempt = 0; attempt < TemporaryAttempts; attempt++) {
    unsigned mix = unsigned(getpid()) * 2654435761u ^ unsigned(std::time(nullptr)) ^
                   (counter.fetch_add(1) * 40503u);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", mix & 0xFFFFFFu);
    *temporary = names.folder + names.prefix + suffix;
    int fd = open(temporary->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fd;
    if (fd < 0) continue;
    if (holdsItsName(fd, *temporary)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

void releaseTemporaryLock(FileReplacement* r) {
  if (r->lockFd >= 0) close(r->lockFd);
  r->lockFd = -1;
  r->temporary.clear();
}

bool fail(std::string* why, int error) {
  *why = std::strerror(error);
  return false;
}

}  // namespace

bool beginFileReplacement(FileReplacement* r, const char* path, std::string* why) {
  *r = FileReplacement{};
  r->path = resolvedPath(path);
  struct stat old;
  bool exists = stat(r->path.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail(why, errno);
  if (exists && S_ISDIR(old.st_mode)) return fail(why, EISDIR);
  if (exists && !S_ISREG(old.st_mode)) {
    r->fd = open(r->path.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    removeAbandonedTemporaries(r->path);
    r->fd = createTemporaryBeside(r->path, &r->temporary);
    // The lock lives as long as this descriptor: past the stream's close,
    // until the new file has its name or is removed.
    if (r->fd >= 0) r->lockFd = fcntl(r->fd, F_DUPFD_CLOEXEC, 0);
    // Replacing keeps the old file's permissions (best effort: a file
    // system without them still takes the bytes).
    if (r->fd >= 0 && exists) (void)fchmod(r->fd, old.st_mode & 07777);
  }
  if (r->fd < 0) {
    r->temporary.clear();
    return fail(why, errno);
  }
  cookie_io_functions_t io{&readReplacement, &writeReplacement, &seekReplacement,
                           &closeReplacement};
  r->stream = fopencookie(r, "w+", io);
  if (r->stream == nullptr) {
    int error = errno;
    abandonFileReplacement(r);
    return fail(why, error);
  }
  return true;
}

bool setReplacementMode(FileReplacement* r, mode_t mode, std::string* why) {
  if (r->temporary.empty()) return true;
  return fchmod(r->fd, mode & 07777) == 0 || fail(why, errno);
}

bool commitFileReplacement(FileReplacement* r, std::string* why) {
  if (r->stream == nullptr) return fail(why, EBADF);
  if (std::fflush(r->stream) != 0 || std::ferror(r->stream)) noteError(r, errno);
  // On disk before the name moves: a crash then finds the old file or the
  // whole new one.
  if (r->error == 0 && !r->temporary.empty() && fsync(r->fd) != 0) noteError(r, errno);
  if (std::fclose(r->stream) != 0) noteError(r, errno);
  r->stream = nullptr;
  if (r->error == 0 && !r->temporary.empty() &&
      std::rename(r->temporary.c_str(), r->path.c_str()) != 0)
    noteError(r, errno);
  if (r->error != 0 && !r->temporary.empty()) unlink(r->temporary.c_str());
  releaseTemporaryLock(r);
  return r->error == 0 || fail(why, r->error);
}

void abandonFileReplacement(FileReplacement* r) {
  if (r->stream != nullptr) {
    std::fclose(r->stream);
  } else if (r->fd >= 0) {
    close(r->fd);
  }
  r->stream = nullptr;
  r->fd = -1;
  if (!r->temporary.empty()) unlink(r->temporary.c_str());
  releaseTemporaryLock(r);
}

bool replaceFileContents(const char* path, const void* bytes, size_t length, std::string* why) {
  FileReplacement r;
  if (!beginFileReplacement(&r, path, why)) return false;
  if (length > 0 && std::fwrite(bytes, 1, length, r.stream) != length) noteError(&r, errno);
  return commitFileReplacement(&r, why);
}

bool isSameFile(const char* a, const char* b) {
  struct stat first, second;
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

std::string cannotWriteMessage(const char* path, const std::string& why) {
  return std::string("cannot write ") + path + ": " + why;
}
