/*
 * Checks where a Deployment's settings come from: compiled-in defaults, a TOML file that overrides
 * them field by field, and the checks that refuse bad text or an unsuitable file. A typical test
 * writes text through the fixture's File, loads it into a local Deployment, then compares fields,
 * the error text and the captured log. LoadForRun and SetCurrent reach past the local object: they
 * set what Deployment::Current() returns, and SetCurrent also sets the CA file Http uses. The
 * fixture's destructor therefore resets both after each test.
 */
#include <chrono>
#include <fstream>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/Http.h"
#include "engine/Log.h"
#include "game/deployment/Deployment.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

class DeploymentTest : public test::WorldTest {
 protected:
  // The current deployment and the CA file are process-wide, so a test that left them set would
  // change the tests after it. This also runs when an ASSERT ends a test early.
  ~DeploymentTest() override {
    Deployment::Reset();
    Http::SetCaFile({});
  }
  // Each call writes the same path and replaces the text before it, so load the returned file
  // before calling File again.
  std::filesystem::path File(const std::string& text) {
    const auto file = dataDir.path() / "deployment.toml";
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // path is returned. Writing a std::string by its length keeps zero bytes inside it.
    std::ofstream(file) << text;
    return file;
  }
};

TEST_F(DeploymentTest, DefaultsFormTheAddresses) {
  const Deployment d;
  // The compiled-in store is the game's own site.
  EXPECT_EQ(d.applink(), "https://flycar.city/store/apps/details?id=city.flycar.game");
  EXPECT_EQ(d.developerLink(), "https://flycar.city/store/apps/developer?id=Flycar+Games");
  // The {0} stays in the address as the place for the spreadsheet id.
  EXPECT_EQ(d.WorksheetQuery(), "https://spreadsheets.flycar.city/feeds/worksheets/{0}/public/full");
  EXPECT_EQ(d.PromotionUrl(), "https://spreadsheets.flycar.city/spreadsheets/d/e/flycar-promotion/pub?output=tsv");
  EXPECT_TRUE(d.analyticsCollector.empty());
  // An empty key would be found at position 0 of every text, so the search below needs a key that
  // isn't empty.
  EXPECT_FALSE(d.adAppKey.empty());
  // The key never shows in the clear.
  EXPECT_EQ(d.Describe().find(d.adAppKey), std::string::npos);
  // The length is kept: 13 characters become eleven stars and the last two characters, while a
  // text of five shows none of its own.
  EXPECT_EQ(Deployment::Mask("secret-key-93"), "***********93");
  EXPECT_EQ(Deployment::Mask("short"), "*****");
}

TEST_F(DeploymentTest, TomlOverridesFieldByField) {
  Deployment d;
  // The unknown key colour is only logged; the load still succeeds and the other four keys take
  // effect.
  ASSERT_TRUE(d.LoadToml(File("feedHost = \"127.0.0.1:8443\"\n"
                              "applicationId = \"com.example.flycar\"\n"
                              "caFile = \"private-ca.pem\"\n"
                              "adAppKey = \"k-123456789\"\n"
                              "colour = \"blue\"\n")));
  // A host without a scheme gets https, and its port is kept.
  EXPECT_EQ(d.WorksheetQuery(), "https://127.0.0.1:8443/feeds/worksheets/{0}/public/full");
  EXPECT_EQ(d.applink(), "https://flycar.city/store/apps/details?id=com.example.flycar");
  EXPECT_EQ(d.caFile, dataDir.path() / "private-ca.pem");  // beside the deployment file
  EXPECT_EQ(d.storeHost, "flycar.city");                    // untouched fields keep their defaults
  EXPECT_TRUE(Log::Contains("unknown key colour"));
  EXPECT_FALSE(Log::Contains("k-123456789"));

  Deployment local;
  ASSERT_TRUE(local.LoadToml(File("feedHost = \"http://127.0.0.1:8765/\"\n")));
  // A host that brings its own scheme keeps it, here plain http, and the slash at the end is
  // dropped so that paths can be appended.
  EXPECT_EQ(local.FeedOrigin(), "http://127.0.0.1:8765");
}

TEST_F(DeploymentTest, AdSettingsReachTheSdkConfiguration) {
  Deployment d;
  ASSERT_TRUE(d.LoadToml(File("adServer = \"http://127.0.0.1:8765/files/ads\"\n"
                              "adLoadDelay = 2.5\nadFill = 0\n"
                              "adLoadFailures = \"banner, rewarded\"\nadShowFailures = \"interstitial\"\n")));
  // The whole number in adFill = 0 is accepted for a floating-point field.
  const AdsConfig config = d.AdsSettings();
  EXPECT_EQ(config.source, "http://127.0.0.1:8765/files/ads");
  EXPECT_DOUBLE_EQ(config.loadDelay, 2.5);
  EXPECT_DOUBLE_EQ(config.fill, 0.0);
  // The comma-separated names become one flag per ad kind: banner and rewarded set slots 0 and 2,
  // interstitial sets slot 1.
  EXPECT_EQ(config.failLoads, (std::array<bool, 3>{true, false, true}));
  EXPECT_EQ(config.failShows, (std::array<bool, 3>{false, true, false}));
  // A number out of range is refused and changes nothing.
  EXPECT_FALSE(d.LoadToml(File("adFill = 1.5\n")));
  EXPECT_TRUE(Log::Contains("adFill must be a number from 0 to 1"));
  // The 0 comes from the first load, so a refused file leaves earlier overrides in place and
  // doesn't go back to defaults.
  EXPECT_DOUBLE_EQ(d.adFill, 0.0);
}

TEST_F(DeploymentTest, BadFilesChangeNothing) {
  // The first text isn't valid TOML; the second is, but gives a number where a string is needed.
  for (const char* text : {"feedHost = ", "feedHost = 42\n"}) {
    Log::ClearCapture();
    Deployment d;
    EXPECT_FALSE(d.LoadToml(File(text))) << text;
    EXPECT_EQ(d.feedHost, Deployment().feedHost);
    // One line per failure; the capture is cleared on each pass so that the count belongs to this
    // text alone.
    EXPECT_EQ(Log::Count("deployment file"), 1) << text;
  }
  Deployment d;
  EXPECT_FALSE(d.LoadToml(dataDir.path() / "missing.toml"));
}

TEST_F(DeploymentTest, HostileTextIsRefusedBeforeTheParserSeesIt) {
  // Texts that drove TOML parsers into assertions, unreachable code or reads past their buffer.
  const std::string hostile[] = {
      "[ (x)]\n",
      "f\xc3\xa9" "edHost = \"x\"\n",                       // a letter outside ASCII in a key
      "feedHost = \xc3\xa9\n",                            // ... or as a bare value
      "'edd\x92\x92\x92\x92\x92( fe'={c =e dT =",       // a cut literal string, not UTF-8
      "feedHost = \"\xff\"\n",                            // not UTF-8 inside a string
      "feedHost = \"\"\"\nmany lines\"\"\"\n",       // a multi-line string
      "a = [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]\n",
      "a = {b = 1}\n",
      std::string("feedHost = \"a\0b\"\n", 17),
      std::string(70 * 1024, '#'),
  };
  // The text with a zero byte is built with its length, 17, because a plain literal would end at
  // that byte. The last text is one long comment of 70 KiB, so its size is the only thing against
  // it.
  for (const std::string& text : hostile) {
    SCOPED_TRACE(text.substr(0, 40));
    Deployment d;
    std::string error;
    EXPECT_FALSE(d.LoadToml(File(text), error));
    EXPECT_NE(error.find("deployment file"), std::string::npos) << error;
    EXPECT_EQ(d.feedHost, Deployment().feedHost);
  }
  // The plain shape keeps what a deployment file needs: comments, tables, numbers, booleans,
  // arrays, and any text inside strings.
  Deployment d;
  std::string error;
  // Keys the deployment doesn't know, such as those under [ads], don't fail the load, and neither
  // does the carriage return after the first comment.
  ASSERT_TRUE(d.LoadToml(File("# Flycar City \xe2\x9c\x88 test deployment\r\n"
                              "feedHost = \"h\xc3\xa9te:8443\" # the feed \xc3\xa9\n"
                              "developerId = 'Flycar+Games'\n"
                              "[ads]\nfill = 0.5\nenabled = true\nwaits = [1, 2.5, \"x\"]\n"),
                         error))
      << error;
  EXPECT_EQ(d.feedHost, "h\xc3\xa9te:8443");
}

TEST_F(DeploymentTest, ALeadingByteOrderMarkIsSkipped) {
  Deployment d;
  std::string error;
  // The literal is split after the mark because the f of feedHost is a hex digit and would
  // otherwise join the \xBF escape.
  ASSERT_TRUE(d.LoadToml(File("\xEF\xBB\xBF" "feedHost = \"127.0.0.1:9\"\n"), error)) << error;
  EXPECT_EQ(d.feedHost, "127.0.0.1:9");
  // Anywhere else the mark is still text where a key belongs.
  EXPECT_FALSE(d.LoadToml(File("adFill = 1\n\xEF\xBB\xBF" "feedHost = \"x\"\n"), error));
  EXPECT_NE(error.find("line 2: expected key = value"), std::string::npos) << error;
}

TEST_F(DeploymentTest, OnlyASmallRegularFileIsRead) {
  const auto fifo = dataDir.path() / "fifo.toml";
  // Nobody opens the FIFO for writing, so an ordinary open for reading would wait forever.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // One byte over the limit of 65,536.
  const auto large = File(std::string(64 * 1024 + 1, '#'));
  const struct {
    std::filesystem::path file;
    const char* why;
  } refused[] = {
      {"/dev/zero", "is not a regular file"},
      {fifo, "is not a regular file"},
      {dataDir.path(), "is not a regular file"},
      {large, "is larger than 64 KiB"},
  };
  for (const auto& [file, why] : refused) {
    SCOPED_TRACE(file.string());
    Deployment d;
    std::string error;
    // The load runs on its own thread so that a blocked read shows up as a failure after ten
    // seconds and doesn't hang the whole test run.
    auto loading = std::async(std::launch::async, [&] { return d.LoadToml(file, error); });
    if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "reading the file blocked";
      ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));  // a writer lets a reader blocked on the FIFO go on
    }
    // get() waits for the thread, which writes d and error through references; neither may be read
    // before this.
    EXPECT_FALSE(loading.get());
    EXPECT_NE(error.find("deployment file " + file.string() + " " + why), std::string::npos) << error;
    EXPECT_EQ(d.feedHost, Deployment().feedHost);
  }
  // At the start of a run the same refusal stops the start with its reason.
  std::string error;
  EXPECT_FALSE(Deployment::LoadForRun(fifo, {}, error));
  EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
}

TEST_F(DeploymentTest, TheRunStartsOnlyWithAUsableFile) {
  std::string error;
  EXPECT_FALSE(Deployment::LoadForRun(dataDir.path() / "missing.toml", {}, error));
  EXPECT_NE(error.find("missing.toml"), std::string::npos) << error;
  EXPECT_TRUE(Deployment::LoadForRun(File("feedHost = \"127.0.0.1:9\"\n"), {}, error)) << error;
  // A successful LoadForRun also makes the loaded deployment the current one.
  EXPECT_EQ(Deployment::Current().feedHost, "127.0.0.1:9");
}

TEST_F(DeploymentTest, SettingTheDeploymentTrustsItsCaFile) {
  Deployment d;
  d.caFile = dataDir.path() / "ca.pem";
  Deployment::SetCurrent(d);
  EXPECT_EQ(Http::CaFile(), dataDir.path() / "ca.pem");
  EXPECT_EQ(Deployment::Current().caFile, d.caFile);
}

}  // namespace
}  // namespace flycar
