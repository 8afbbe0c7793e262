#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace flycar {

// Reads a whole file named by outside configuration (a deployment, an ad folder): only a
// regular file (symbolic links followed) of at most `maxBytes` bytes. Anything else (a device
// such as /dev/zero, a FIFO, a socket, a folder, a file over the cap or one that grows past it
// while read) is refused without blocking, with the reason in `error` naming the file.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& file, std::size_t maxBytes,
                                           std::string& error);

}  // namespace flycar
