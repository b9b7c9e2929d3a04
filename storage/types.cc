#include "storage/types.h"

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/select.h>
#include <sys/time.h>
#include <unistd.h>

Raw_File::Raw_File(const std::string& name, int flags, unsigned mode, const std::string& origin)
    : fd_(open(name.c_str(), flags, mode)), name_(name) {
  if (fd_ < 0)
    throw File_Error(errno, name, origin);
}

Raw_File::~Raw_File() { close(fd_); }

uint64_t Raw_File::size(const std::string& origin) const {
  struct stat status;
  if (fstat(fd_, &status) != 0)
    throw File_Error(errno, name_, origin);
  if (!S_ISREG(status.st_mode))
    throw File_Error(0, name_, origin::not_regular_file);
  off_t end = lseek(fd_, 0, SEEK_END);
  if (lseek(fd_, 0, SEEK_SET) != 0 || end < 0)
    throw File_Error(errno, name_, origin);
  return static_cast<uint64_t>(end);
}

bool regular_file_present(const std::string& name, bool follow_links) {
  struct stat status;
  if ((follow_links ? stat(name.c_str(), &status) : lstat(name.c_str(), &status)) != 0) {
    const int error = errno;
    // A link that leads nowhere is no absent file: a writer that created
    // the file would create it where the link points, outside the folder.
    if (error == ENOENT && (!follow_links || lstat(name.c_str(), &status) != 0))
      return false;
    throw File_Error(error == ENOENT ? 0 : error, name, origin::not_regular_file);
  }
  if (!S_ISREG(status.st_mode))
    throw File_Error(0, name, origin::not_regular_file);
  return true;
}

void copy_file(const std::string& source, const std::string& destination) {
  if (access(source.c_str(), F_OK) != 0)
    return;

  Raw_File source_file(source, O_RDONLY, 0666, origin::copy_open_source);
  // The length of a regular file, as a seek to its end would give; for
  // anything else a finite figure, so that a failing read is what stops it.
  struct stat status;
  uint64_t size = fstat(source_file.fd(), &status) == 0 ? uint64_t(status.st_size) : 0;
  if (lseek(source_file.fd(), 0, SEEK_SET) != 0)
    throw File_Error(errno, source, origin::copy_seek_source);

  Raw_File dest_file(destination, O_RDWR | O_CREAT, 0666, origin::copy_open_destination);
  if (ftruncate(dest_file.fd(), static_cast<off_t>(size)) != 0)
    throw File_Error(errno, destination, origin::copy_truncate_destination);

  if (size == 0)
    return;
  std::vector<unsigned char> buffer(65536);
  while (true) {
    ssize_t got = read(source_file.fd(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR)
        continue;
      // A read error must end the copy, not loop on it or write garbage.
      throw File_Error(errno, source, origin::copy_write);
    }
    if (got == 0)
      break;
    if (const int error = write_all(dest_file.fd(), buffer.data(), uint64_t(got)))
      throw File_Error(error, destination, origin::copy_write);
  }
}

int write_all(int fd, const void* data, uint64_t length) {
  const char* next = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = write(fd, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    next += written;
    length -= uint64_t(written);
  }
  return 0;
}

uint32_t& global_read_counter() {
  static uint32_t counter = 0;
  return counter;
}

void millisleep(uint32_t milliseconds) {
  struct timeval timeout;
  timeout.tv_sec = milliseconds / 1000;
  timeout.tv_usec = (milliseconds % 1000) * 1000;
  select(0, nullptr, nullptr, nullptr, &timeout);
}
