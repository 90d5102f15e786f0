/*
 * Maps regular files shared, so writes through a writable view reach the file, and keeps
 * descriptor, view and length together in the caller's MappedFile. Opening first closes what that
 * struct holds, so it must be initialized.
 */
#include "host/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

void* openMappedFile(MappedFile* file, const char* path, bool readOnly, int64_t* size) {
  closeMappedFile(file);
  int flags = readOnly ? O_RDONLY : O_RDWR | O_CREAT;
  file->handle = ::open(path, flags | O_CLOEXEC, 0666);
  struct stat info {};
  bool ok = file->handle >= 0 && ::fstat(file->handle, &info) == 0 && S_ISREG(info.st_mode);
  int64_t length = ok ? int64_t(info.st_size) : 0;
  // Grows, never shrinks: for a 100-byte file, *size 4096 extends it, while 50 leaves it and comes
  // back as 100.
  if (ok && !readOnly && size != nullptr && *size > length) {
    ok = ::ftruncate(file->handle, off_t(*size)) == 0;
    if (ok) length = *size;
  }
  if (ok && length > 0) {
    int protection = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* view = ::mmap(nullptr, size_t(length), protection, MAP_SHARED, file->handle, 0);
    if (view != MAP_FAILED) {
      file->view = view;
      file->size = length;
      if (size != nullptr) *size = length;
      return view;
    }
  }
  closeMappedFile(file);
  return nullptr;
}

void closeMappedFile(MappedFile* file) {
  if (file->view != nullptr) ::munmap(file->view, size_t(file->size));
  if (file->handle >= 0) ::close(file->handle);
  // The reset makes a second close do nothing.
  file->view = nullptr;
  file->size = 0;
  file->handle = -1;
}
