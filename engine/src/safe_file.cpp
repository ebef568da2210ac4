#include "safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace Vorlux {
namespace SafeFile {

int OpenRegular(std::string const& path, uint64_t maxBytes, std::string& error, uint64_t* size) {
  // A NUL inside would make the system call name a shorter path.
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = "cannot open " + path + ": no such file";
    return -1;
  }
  // O_NONBLOCK: opening a FIFO without a writer returns at once instead of
  // waiting for one; O_NOCTTY: a terminal never becomes ours.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = "cannot open " + path + ": not a regular file";
    return -1;
  }
  if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > maxBytes) {
    ::close(fd);
    error = "cannot open " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
    return -1;
  }
  // Reads of a regular file never block; clearing the flag keeps callers
  // that hand the descriptor on (libzip) from meeting EAGAIN semantics.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

bool ReadRegular(std::string const& path, uint64_t maxBytes, std::string& out, std::string& error) {
  out.clear();
  uint64_t size = 0;
  int fd = OpenRegular(path, maxBytes, error, &size);
  if (fd < 0) return false;
  bool ok = true;
  try {
    out.resize(static_cast<size_t>(size));
    size_t got = 0;
    // The size may change under us: read until end of file, but never past
    // the bound.
    for (;;) {
      if (got == out.size()) {
        if (out.size() >= maxBytes) {
          char probe;
          ssize_t more = ::read(fd, &probe, 1);
          if (more < 0 && errno == EINTR) continue;
          if (more != 0) {
            error = "cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
            ok = false;
          }
          break;
        }
        size_t grown = out.size() + 65536;
        out.resize(grown > maxBytes ? static_cast<size_t>(maxBytes) : grown);
      }
      ssize_t n = ::read(fd, &out[got], out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    if (ok) out.resize(got);
  } catch (std::bad_alloc const&) {
    error = "cannot read " + path + ": out of memory";
    ok = false;
  }
  ::close(fd);
  if (!ok) std::string().swap(out);
  return ok;
}

int CreateBeside(std::string const& path, std::string& temp) {
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".part";
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  return fd;
}

bool ReplaceWith(std::string const& temp, std::string const& path) {
  if (::rename(temp.c_str(), path.c_str()) == 0) return true;
  int const code = errno;
  ::unlink(temp.c_str());
  errno = code;
  return false;
}

}  // namespace SafeFile
}  // namespace Vorlux
