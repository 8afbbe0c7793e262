/*
 * Checks how Application opens addresses, reports reachability and asks the world to quit.
 * Accepted addresses are read back from a list that OpenUrl fills, so the table test needs no
 * browser. The spawn test turns record-only mode off, hands the address to a script of its own and
 * reads back what that script was given.
 */
#include <fstream>

#include <unistd.h>

#include "engine/Application.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using ApplicationServices = test::WorldTest;

TEST_F(ApplicationServices, OnlyHttpAndHttpsAddressesAreOpened) {
  struct Case {
    const char* url;
    bool opened;
  };
  const Case cases[] = {
      {"https://play.example.com/store/apps/details?id=com.flycar.city", true},
      {"http://example.com/a;b&c|d$(e)`f`", true},  // passed as one argument, never to a shell
      {"HTTPS://EXAMPLE.COM/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<script>alert(1)</script>", false},
      {"-https://example.com", false},
      {"--help", false},
      {"https://example.com/with space", false},
      {"https://example.com/\nsecond-line", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"ftp://example.com/file", false},
      {"", false},
  };
  // The list is emptied before each case, so a size of 1 means this address was recorded, not one
  // left by an earlier case.
  for (const auto& c : cases) {
    Application::ClearOpenedUrls();
    EXPECT_EQ(Application::OpenUrl(c.url), c.opened) << c.url;
    if (c.opened) {
      ASSERT_EQ(Application::OpenedUrls().size(), 1u) << c.url;
      EXPECT_EQ(Application::OpenedUrls()[0], c.url);
    } else {
      EXPECT_TRUE(Application::OpenedUrls().empty()) << c.url;
    }
  }
  EXPECT_TRUE(Log::Contains("refused to open 'file:///etc/passwd'"));
}

TEST_F(ApplicationServices, OpenerGetsTheAddressAsOneArgumentWithoutAShell) {
  // A real spawn through a small opener script that records its arguments.
  const auto out = dataDir.path() / "args.txt";
  const auto opener = dataDir.path() / "opener.sh";
  {
    std::ofstream f(opener);
    // The script writes its argument count and then its first argument, each on its own line,
    // which is the order the two getline calls read them in.
    f << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << out.string() << "'\n";
  }
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  Application::SetRecordOnly(false);
  Application::SetOpener(opener.string());
  const std::string url = "https://example.com/x;touch${IFS}pwned&y=$(id)";
  EXPECT_TRUE(Application::OpenUrl(url));
  // Polls for up to 2 s (200 times 10 ms). The extra 20 ms follows because the shell's redirection
  // creates the file before printf has filled it.
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) usleep(10'000);
  usleep(20'000);
  std::ifstream in(out);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, url);
  EXPECT_FALSE(std::filesystem::exists(dataDir.path() / "pwned"));
  // Opener and mode are static state, so they are set back for the tests that run later in this
  // process.
  Application::SetOpener("xdg-open");
  Application::SetRecordOnly(true);
}

TEST_F(ApplicationServices, ReachabilityCanBeForcedAndQuitEndsTheFrameLoop) {
  Application::SetReachabilityOverride(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::Reachability(), NetworkReachability::NotReachable);
  Application::SetReachabilityOverride(NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_EQ(Application::Reachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
  EXPECT_FALSE(world->quitRequested);
  Application::Quit();
  EXPECT_TRUE(world->quitRequested);
}

}  // namespace
}  // namespace flycar
