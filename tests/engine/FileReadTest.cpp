/*
 * Runs ReadRegularFile over a table of paths and byte caps and checks both outcomes: the exact
 * contents, or no value plus an error giving the reason and the path. Ordinary files, symlinks and
 * a FIFO are set up in a temporary folder first.
 */
#include <sys/stat.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "engine/FileRead.h"
#include "support/TestWorld.h"

namespace flycar::test {
namespace {

TEST(ReadRegularFile, ReadsRegularFilesWithinTheCapAndRefusesEverythingElseWithoutBlocking) {
  TempDir dir;
  std::ofstream(dir.path() / "ten.txt") << "0123456789";
  std::ofstream(dir.path() / "empty.txt");
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
  std::filesystem::create_symlink(dir.path() / "ten.txt", dir.path() / "link.txt");
  struct Case {
    std::filesystem::path file;
    std::size_t cap;
    const char* bytes;  // null: refused
    const char* reason;
  };
  // The cap is inclusive: ten bytes pass at 10 and are refused at 9, and an empty file passes at
  // 0. Links are judged by their target, so link.txt reads while zero is refused as a device.
  for (const Case& c : {
           Case{dir.path() / "ten.txt", 10, "0123456789", ""},
           Case{dir.path() / "link.txt", 64, "0123456789", ""},
           Case{dir.path() / "empty.txt", 0, "", ""},
           Case{dir.path() / "ten.txt", 9, nullptr, "larger than 9 bytes"},
           Case{"/dev/zero", 1u << 20, nullptr, "a character device, not a regular file"},
           Case{dir.path() / "zero", 1u << 20, nullptr, "a character device, not a regular file"},
           Case{dir.path() / "fifo", 1u << 20, nullptr, "a FIFO, not a regular file"},  // no writer: must not wait
           Case{dir.path(), 1u << 20, nullptr, "a folder, not a regular file"},
           Case{dir.path() / "missing", 1u << 20, nullptr, "cannot open"},
       }) {
    std::string error;
    const auto bytes = ReadRegularFile(c.file, c.cap, error);
    // Tests the pointer, not the text, so an empty file still counts as a successful read.
    if (c.bytes) {
      ASSERT_TRUE(bytes.has_value()) << c.file << ": " << error;
      EXPECT_EQ(*bytes, c.bytes) << c.file;
    } else {
      EXPECT_FALSE(bytes.has_value()) << c.file;
      EXPECT_NE(error.find(c.reason), std::string::npos) << c.file << ": " << error;
      EXPECT_NE(error.find(c.file.string()), std::string::npos) << error;  // names the file
    }
  }
}

}  // namespace
}  // namespace flycar::test
