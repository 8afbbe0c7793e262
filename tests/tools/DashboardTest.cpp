#include <array>
#include <cstdio>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <unistd.h>

#include "DashboardFixture.h"
#include "engine/services/TestServer.h"
#include "support/TestWorld.h"
#include "tools/collector/Collector.h"
#include "tools/collector/SqliteDashboard.h"
#include "tools/collector/SqliteSink.h"

namespace flycar {
namespace {

using nlohmann::json;

class DashboardTest : public ::testing::Test {
 protected:
  DashboardTest() {
    std::string error;
    sink = tools::SqliteSink::Open(dir.path() / "events.sqlite3", error);
    if (!sink) throw std::runtime_error(error);
    const auto events = test::DashboardFixture();
    if (!sink->Store(events, {}).ok) throw std::runtime_error("the fixture was not stored");
  }
  test::TempDir dir;
  std::unique_ptr<tools::SqliteSink> sink;
};

TEST_F(DashboardTest, FiguresOfTheFixture) {
  tools::SqliteDashboard dashboard(*sink);
  std::string document, error;
  ASSERT_TRUE(dashboard.Figures({"2026-12-01", "2026-12-31", 0}, document, error)) << error;
  const json f = json::parse(document);
  EXPECT_EQ(f["daily"], json::parse(R"([{"day":"2026-12-01","players":2,"sessions":3},
      {"day":"2026-12-02","players":1,"sessions":1},{"day":"2026-12-08","players":1,"sessions":1}])"));
  EXPECT_EQ(f["funnel"], json::parse(R"([{"step":"start-up","players":2},{"step":"menu","players":2},
      {"step":"level","players":2},{"step":"first checkpoint","players":1},{"step":"continue","players":1}])"));
  EXPECT_EQ(f["retention"], json::parse(R"([{"install_day":"2026-12-01","installs":2,"day1":1,"day7":1}])"));
  EXPECT_EQ(f["ads"][1], json::parse(R"({"format":"rewarded","requests":1,"fills":1,"shows":1,"closes":1,"rewards":1})"));
  EXPECT_EQ(f["economy"][1], json::parse(R"({"day":"2026-12-02","purchases":1,"coins_spent":500,"coins_earned":0})"));
  EXPECT_EQ(f["levels"][1], json::parse(R"({"car":1,"mode":2,"destroyed":1,"time_up":0,"fuel_over":0,"crash":1})"));
  EXPECT_EQ(f["sync"], json::parse(R"([{"day":"2026-12-01","failures":0,"syncs":1},{"day":"2026-12-02","failures":1,"syncs":1}])"));
  // The mode filter narrows the level figures only; the range cuts days.
  ASSERT_TRUE(dashboard.Figures({"2026-12-02", "2026-12-08", 2}, document, error)) << error;
  const json later = json::parse(document);
  EXPECT_EQ(later["daily"].size(), 2u);
  EXPECT_TRUE(later["levels"].empty());
  EXPECT_TRUE(later["retention"].empty());
  EXPECT_FALSE(dashboard.Figures({"1 December", "", 0}, document, error));
  EXPECT_EQ(error.rfind("bad ", 0), 0u);
}

// The page, its scripts and its figures need the dashboard's password; the game's ingestion
// and the health figures do not, and without a password the dashboard is off while ingestion
// goes on.
TEST_F(DashboardTest, LoginTable) {
  tools::SqliteDashboard dashboard(*sink);
  struct Case {
    const char* what;
    std::string password;  // the collector's
    std::string path;
    std::string authorization;
    int status;
  };
  // An Authorization header of HTTP Basic over the text given.
  auto Basic = [](const std::string& text) {
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    out.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                         reinterpret_cast<const unsigned char*>(text.data()),
                                                         static_cast<int>(text.size()))));
    return "Basic " + out;
  };
  const std::string right = Basic("maker:open sesame");
  const std::vector<Case> cases = {
      {"page without login", "open sesame", "/index.html", "", 401},
      {"figures without login", "open sesame", "/api/dashboard", "", 401},
      {"wrong password", "open sesame", "/api/dashboard", Basic("maker:open"), 401},
      {"longer password", "open sesame", "/api/dashboard",
       Basic("maker:open sesame!"), 401},
      {"no user part", "open sesame", "/api/dashboard", Basic("open sesame"), 401},
      {"not base64", "open sesame", "/api/dashboard", "Basic %%%%", 401},
      {"the ingestion token", "open sesame", "/api/dashboard", "Bearer t", 401},
      {"right password, figures", "open sesame", "/api/dashboard", right, 200},
      {"right password, any user", "open sesame", "/api/dashboard",
       Basic(":open sesame"), 200},
      {"right password, page", "open sesame", "/index.html", right, 200},
      {"health needs no login", "open sesame", "/health", "", 200},
      {"no password: dashboard off", "", "/api/dashboard", right, 404},
      {"password equal to the token: dashboard off", "t", "/api/dashboard", Basic("m:t"),
       404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tools::CollectorOptions options;
    options.token = "t";
    options.webDir = COLLECTOR_WEB_DIR;
    options.dashboardPassword = c.password;
    tools::Collector collector(options, *sink, &dashboard);
    std::string error;
    ::testing::internal::CaptureStderr();
    const bool bound = collector.Bind(error);
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(bound) << error;
    // Off says so at start-up; the password itself is never written out.
    EXPECT_EQ(said.find("the dashboard is off") != std::string::npos, c.status == 404) << said;
    EXPECT_EQ(said.find("sesame"), std::string::npos) << said;
    std::thread server([&] { collector.Run(); });
    httplib::Client client("127.0.0.1", collector.port());
    httplib::Headers headers;
    if (!c.authorization.empty()) headers.emplace("Authorization", c.authorization);
    const auto res = client.Get(c.path, headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << res->body;
    if (c.status == 401) {
      EXPECT_EQ(res->get_header_value("WWW-Authenticate").rfind("Basic realm=", 0), 0u);
    }
    if (c.status == 200 && c.path == "/api/dashboard") {
      EXPECT_TRUE(json::parse(res->body).contains("daily"));
    }
    // Ingestion goes on whatever the dashboard's state.
    const auto post = client.Post("/events", {{"Authorization", "Bearer t"}},
                                  R"({"time":"2026-12-09T10:00:00.000Z","install":"L","seq":1,"event":"app_open","params":[]})"
                                  "\n",
                                  "application/x-ndjson");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200) << post->body;
    collector.Stop();
    server.join();
  }
}

// The page in headless Chromium, served by the collector: every chart is drawn and its table
// shows the fixture's numbers.
TEST_F(DashboardTest, PageShowsEveryChartInHeadlessChromium) {
  if (::access("/usr/bin/chromium", X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
  if (::access(COLLECTOR_WEB_DIR "/vendor/chart.umd.js", R_OK) != 0)
    GTEST_SKIP() << "the dashboard was built without its charting library (npm missing)";
  tools::SqliteDashboard dashboard(*sink);
  tools::CollectorOptions options;
  options.token = "t";
  options.webDir = COLLECTOR_WEB_DIR;
  options.dashboardPassword = "open sesame";
  tools::Collector collector(options, *sink, &dashboard);
  std::string error;
  ASSERT_TRUE(collector.Bind(error)) << error;
  std::thread server([&] { collector.Run(); });

  auto dump = [&](const std::string& query) {
    const auto profile = dir.path() / ("chromium-" + std::to_string(std::hash<std::string>{}(query)));
    std::string command = "/usr/bin/chromium --headless --disable-gpu --no-first-run --disable-background-networking "
                          "--disable-component-update --disable-sync --user-data-dir=" + profile.string();
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --virtual-time-budget=10000 --dump-dom 'http://maker:open%20sesame@127.0.0.1:" + std::to_string(collector.port()) +
               "/index.html?" + query + "' 2>/dev/null";
    std::string dom;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      std::array<char, 4096> buffer;
      for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) dom.append(buffer.data(), n);
      ::pclose(pipe);
    }
    return dom;
  };
  // The table of one chart, its tags stripped to "cell|cell|...;" per row.
  auto table = [](const std::string& dom, const std::string& key) {
    const std::regex box("<figure id=\"chart-" + key + "\"[^>]*data-rendered=\"yes\"[^>]*>([\\s\\S]*?)</figure>");
    std::smatch m;
    if (!std::regex_search(dom, m, box)) return std::string("(not drawn)");
    std::string rows = std::regex_replace(m[1].str(), std::regex("</tr>"), ";");
    rows = std::regex_replace(rows, std::regex("</t[dh]>"), "|");
    return std::regex_replace(rows, std::regex("<[^>]*>"), "");
  };

  const std::string all = dump("from=2026-12-01&to=2026-12-31&mode=0");
  EXPECT_NE(all.find("data-loaded=\"yes\""), std::string::npos) << all.substr(0, 2000);
  EXPECT_NE(table(all, "daily").find("2026-12-01|2|3|;2026-12-02|1|1|;2026-12-08|1|1|;"), std::string::npos)
      << table(all, "daily");
  EXPECT_NE(table(all, "funnel").find("start-up|2|;menu|2|;level|2|;first checkpoint|1|;continue|1|;"),
            std::string::npos) << table(all, "funnel");
  EXPECT_NE(table(all, "retention").find("2026-12-01|2|1|1|;"), std::string::npos) << table(all, "retention");
  EXPECT_NE(table(all, "ads").find("banner|1|1|0|0|;rewarded|1|1|1|1|;"), std::string::npos) << table(all, "ads");
  EXPECT_NE(table(all, "economy").find("2026-12-01|0|0|3|;2026-12-02|1|500|0|;"), std::string::npos)
      << table(all, "economy");
  EXPECT_NE(table(all, "levels").find("car 0, mode 1|1|0|0|0|;car 1, mode 2|0|0|1|1|;"), std::string::npos)
      << table(all, "levels");
  EXPECT_NE(table(all, "sync").find("2026-12-01|0|1|;2026-12-02|1|1|;"), std::string::npos) << table(all, "sync");

  const std::string fuel = dump("from=2026-12-01&to=2026-12-31&mode=2");
  EXPECT_NE(table(fuel, "levels").find("car 1, mode 2|0|0|1|1|;"), std::string::npos) << table(fuel, "levels");
  EXPECT_EQ(table(fuel, "levels").find("car 0"), std::string::npos);

  collector.Stop();
  server.join();
}

}  // namespace
}  // namespace flycar
