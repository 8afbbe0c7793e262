#include "engine/Paths.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace flycar {
namespace {

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The player's files follow the XDG folders: data where it was, the log in the state folder; a
// --data-dir keeps a whole run in one folder.
TEST(PathsTest, DataAndLogFollowTheXdgFoldersUnlessADataDirIsGiven) {
  Paths::SetDataDir({});
  {
    ScopedEnv data("XDG_DATA_HOME", "/xdg/data"), state("XDG_STATE_HOME", "/xdg/state");
    EXPECT_EQ(Paths::DataDir(), std::filesystem::path("/xdg/data/flycar"));
    EXPECT_EQ(Paths::StateDir(), std::filesystem::path("/xdg/state/flycar"));
  }
  {
    ScopedEnv data("XDG_DATA_HOME", nullptr), state("XDG_STATE_HOME", ""), home("HOME", "/home/p");
    EXPECT_EQ(Paths::DataDir(), std::filesystem::path("/home/p/.local/share/flycar"));
    EXPECT_EQ(Paths::StateDir(), std::filesystem::path("/home/p/.local/state/flycar"));
  }
  Paths::SetDataDir("/tmp/run");
  EXPECT_EQ(Paths::DataDir(), std::filesystem::path("/tmp/run"));
  EXPECT_EQ(Paths::StateDir(), std::filesystem::path("/tmp/run"));
  Paths::SetDataDir({});
}

}  // namespace
}  // namespace flycar
