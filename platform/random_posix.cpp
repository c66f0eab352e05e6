#include "platform/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::platform {
namespace {

enum class Fill { Done, Failed, Unavailable };

// getrandom(2) hands out at most 32 MiB per call and may be cut short by a
// signal, so it is asked again for the rest.
Fill fillFromGetrandom(std::uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(bytes + done, size - done, 0);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && done == 0 && (errno == ENOSYS || errno == EPERM)) {
      // A kernel before 3.17, or a sandbox that filters the call.
      return Fill::Unavailable;
    } else {
      return Fill::Failed;
    }
  }
  return Fill::Done;
}

bool fillFromDevice(std::uint8_t* bytes, std::size_t size) {
  int fd = -1;
  do {
    fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, bytes + done, size - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(fd);
  return done == size;
}

}  // namespace

bool secureRandomBytes(std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return true;
  const Fill fill = fillFromGetrandom(bytes, size);
  const bool filled = fill == Fill::Done || (fill == Fill::Unavailable && fillFromDevice(bytes, size));
  if (!filled) std::memset(bytes, 0, size);
  return filled;
}

}  // namespace corvane::platform
