#include "engine/FileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace flycar {
namespace {

// Closes the descriptor with the scope.
struct FileDescriptor {
  int fd = -1;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

}  // namespace

std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           std::string& error) {
  const std::string name = file.string();
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  FileDescriptor f{::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (f.fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat info {};
  if (::fstat(f.fd, &info) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    error = name + " is " + KindOf(info.st_mode) + ", not a regular file; it is not read";
    return std::nullopt;
  }
  const auto tooLarge = [&] {
    error = name + " is larger than " + std::to_string(maxBytes) + " bytes; it is not read";
    return std::nullopt;
  };
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) return tooLarge();
  // The size may change while the file is read: read at most one byte past the cap.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  char probe = 0;
  for (;;) {
    char* into = done < bytes.size() ? bytes.data() + done : &probe;
    const std::size_t want = done < bytes.size() ? bytes.size() - done : 1;
    const ssize_t n = ::read(f.fd, into, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      return std::nullopt;
    }
    if (n == 0) break;
    if (into == &probe) {  // the file grew after its size was read
      if (bytes.size() >= maxBytes) return tooLarge();
      bytes.push_back(probe);
    }
    done += static_cast<std::size_t>(into == &probe ? 1 : n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace flycar
