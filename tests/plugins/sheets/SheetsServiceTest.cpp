/*
 * Checks the reader and writer of spreadsheet feeds, first on texts in memory and then through a
 * local HTTPS server. The SheetsFeeds tests hand XML straight to ReadWorksheetFeed and
 * ReadCellFeed, so parsing is tested without a connection. The SheetsOverHttps tests go the whole
 * way: a worksheet feed is downloaded, its entry yields a cell feed address, and QueryCells
 * fetches that in turn. Failures are expected as SheetsError, mostly told apart by a fragment of
 * the message.
 */
#include <gtest/gtest.h>

#include "engine/Http.h"
#include "engine/services/TestServer.h"
#include "plugins/sheets/FeedWriter.h"
#include "plugins/sheets/SheetsService.h"
#include "support/TestWorld.h"

namespace flycar::sheets {
namespace {

// Only the opening tag: whoever uses it must append the closing feed tag. It binds the default
// namespace to Atom and fc to the cell namespace.
constexpr const char* kHead =
    "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:fc=\"urn:flycar:sheets:1\">";

// The feed element adds a level of its own, so Nested(60) is 61 elements deep and Nested(65) is
// 66.
std::string Nested(int depth) {
  std::string doc = kHead;
  for (int i = 0; i < depth; ++i) doc += "<x>";
  for (int i = 0; i < depth; ++i) doc += "</x>";
  return doc + "</feed>";
}

// Apart from its DOCTYPE this is a complete cell feed. Each step multiplies by ten: lol2 holds 10
// copies, lol3 100 and lol9 1000, and lol9 is used twice. The test expects the message to name the
// DOCTYPE, so the refusal must rest on the declaration and not on the size after expansion.
const char* kBillionLaughs = R"(<?xml version="1.0"?>
<!DOCTYPE feed [
 <!ENTITY lol "lol">
 <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol9 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
]>
<feed xmlns="http://www.w3.org/2005/Atom" xmlns:fc="urn:flycar:sheets:1">
 <entry><title>&lol9;</title><fc:cell row="1" col="1"/><content>&lol9;</content></entry>
</feed>)";

TEST(SheetsFeeds, ReadsWorksheetAndCellEntriesInFeedOrder) {
  // A transport that throws shows that parsing a feed already in hand makes no request; only
  // QueryCells below may reach it.
  auto service = SpreadsheetsService::Create("Reader", [](const std::string&, const std::string&) -> std::string {
    throw SheetsError("no network in this test");
  });
  const WorksheetFeed feed = service->ReadWorksheetFeed(
      WriteWorksheetFeed({{"PlayStore", "https://h/feeds/cells/x/1/public/full"}, {"Cars & Co", "https://h/c2"}}));
  ASSERT_EQ(feed.Count(), 2u);
  EXPECT_EQ(feed.entries[0].Title(), "PlayStore");
  EXPECT_EQ(feed.entries[0].CellFeedUrl(), "https://h/feeds/cells/x/1/public/full");
  EXPECT_EQ(feed.entries[1].Title(), "Cars & Co");
  EXPECT_THROW(feed.entries[0].QueryCells(), SheetsError);  // goes through the service's transport

  // The cells are deliberately out of sheet order (B3, A1, C9, D2), so a reader that sorted them
  // would fail. The entries also cover the forms of content: escaped text, none, an empty element
  // and CDATA.
  const std::string cells = std::string(kHead) +
                            "<entry><title>B3</title><fc:cell row=\"3\" col=\"2\"/><content>  a &lt; b  </content></entry>"
                            "<entry><title>A1</title><fc:cell row=\"1\" col=\"1\"/></entry>"
                            "<entry><title>C9</title><fc:cell row=\"9\" col=\"4294967295\"/><content/></entry>"
                            "<entry><title>D2</title><fc:cell row=\"2\" col=\"4\"/><content><![CDATA[x<y]]></content></entry>"
                            "</feed>";
  const auto entries = SpreadsheetsService::ReadCellFeed(cells);
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].title, "B3");
  EXPECT_EQ(entries[0].row, 3u);
  EXPECT_EQ(entries[0].column, 2u);
  EXPECT_EQ(entries[0].value, "  a < b  ");  // white space kept
  EXPECT_FALSE(entries[1].value.has_value());  // no <content>: absent
  EXPECT_EQ(entries[2].value, "");             // empty <content/>: the empty text
  // The greatest 32-bit unsigned value is still a valid column; one more is refused in the
  // malformed cases.
  EXPECT_EQ(entries[2].column, 4294967295u);
  EXPECT_EQ(entries[3].value, "x<y");

  // Any prefix bound to the cell namespace will do.
  const auto other = SpreadsheetsService::ReadCellFeed(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:s=\"urn:flycar:sheets:1\">"
      "<entry><title>A1</title><s:cell row=\"1\" col=\"1\"/><content>v</content></entry></feed>");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].value, "v");
}

TEST(SheetsFeeds, WrittenTextsReadBackUnchanged) {
  // Line ends and tabs would be normalised by an XML reader if written as they are.
  const std::vector<std::string> texts = {"two\r\nlines", "cr\ronly", "tab\tstop", "  spaces  ", "\n",
                                          "<&\"'>", "caf\xc3\xa9 \xe2\x9c\x88"};
  std::vector<CellEntry> cells;
  // Columns count from 1, as 0 is out of range, so text 0 goes to column 1 and text 6 to column 7.
  for (std::size_t i = 0; i < texts.size(); ++i) cells.push_back(Cell(1, static_cast<std::uint32_t>(i + 1), texts[i]));
  const std::vector<CellEntry> back = SpreadsheetsService::ReadCellFeed(WriteCellFeed(cells));
  ASSERT_EQ(back.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(back[i].value, texts[i]) << i;
  auto service = SpreadsheetsService::Create("GameDesignData");
  // The bare & in the address and the line end in the title both need escaping by the writer to
  // survive the trip.
  const WorksheetFeed feed = service->ReadWorksheetFeed(WriteWorksheetFeed({{"Tab\tTitle\r\n", "https://h/c?a=1&b=2"}}));
  ASSERT_EQ(feed.Count(), 1u);
  EXPECT_EQ(feed.entries[0].Title(), "Tab\tTitle\r\n");
  EXPECT_EQ(feed.entries[0].CellFeedUrl(), "https://h/c?a=1&b=2");
}

TEST(SheetsFeeds, RefusesHostileAndMalformedDocuments) {
  // Builds a feed that is valid except for the given attributes, so the error can come only from
  // them.
  auto cell = [](const std::string& attributes) {
    return std::string(kHead) + "<entry><title>A1</title><fc:cell " + attributes + "/></entry></feed>";
  };
  struct Case {
    const char* name;
    std::string document;
    const char* message;
  };
  // The numbers sit on both sides of the parsing rules: 4294967296 is 2^32, one past the range,
  // and the 23-digit row overflows even 64 bits yet must be reported as out of range, not as no
  // number. In the processing instruction case, a depth counter fooled by the four false closing
  // tags would reach 62 instead of 66 and let the document pass; substr drops the second copy of
  // kHead.
  const Case cases[] = {
      {"not XML", "<feed", "malformed XML"},
      {"empty", "", "malformed XML"},
      {"not Atom", "<rss><entry/></rss>", "not an Atom feed"},
      {"billion laughs", kBillionLaughs, "DOCTYPE"},
      {"10,000 levels", Nested(10000), "deeper than 64"},
      {"65 levels", Nested(65), "deeper than 64"},
      {"65 levels after closing tags hidden in a processing instruction",
       std::string(kHead) + "<?pi </x></x></x></x> ?>" + Nested(65).substr(std::string(kHead).size()),
       "deeper than 64"},
      {"no row", cell("col=\"1\""), "lacks its row"},
      {"no col", cell("row=\"1\""), "lacks its col"},
      {"row zero", cell("row=\"0\" col=\"1\""), "outside 1 to"},
      {"row too large", cell("row=\"4294967296\" col=\"1\""), "outside 1 to"},
      {"huge number", cell("row=\"99999999999999999999999\" col=\"1\""), "outside 1 to"},
      {"negative", cell("row=\"-1\" col=\"1\""), "not a number"},
      {"not a number", cell("row=\"x\" col=\"1\""), "not a number"},
      {"trailing text", cell("row=\"1x\" col=\"1\""), "not a number"},
      {"no cell element", std::string(kHead) + "<entry><title>A1</title></entry></feed>", "has no <fc:cell>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      SpreadsheetsService::ReadCellFeed(c.document);
      // Reached only if nothing was thrown. An exception of another type is not caught here and
      // fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const SheetsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The depth limit must not refuse ordinary nesting, and unknown elements without a single entry
  // are no error.
  EXPECT_NO_THROW(SpreadsheetsService::ReadCellFeed(Nested(60)));

  auto service = SpreadsheetsService::Create("Reader");
  // A worksheet entry needs both parts: this one has a title but no cells link, the next a link
  // but no title.
  EXPECT_THROW(service->ReadWorksheetFeed(std::string(kHead) + "<entry><title>T</title></entry></feed>"), SheetsError);
  EXPECT_THROW(service->ReadWorksheetFeed(std::string(kHead) + "<entry><link rel=\"cells\" href=\"https://h/\"/></entry></feed>"),
               SheetsError);
}

class SheetsOverHttps : public test::WorldTest {
 protected:
  SheetsOverHttps() : certificate(test::TestCertificate::Make(dataDir.path())), server(&certificate) {
    auto& r = server.routes();
    // The handler notes the User-Agent for the test to read after the query. It asks for the
    // server's address when a request comes in, so the cell link points back to this same server.
    r.Get("/feeds/worksheets/ok/public/full", [this](const httplib::Request& req, httplib::Response& res) {
      agent = req.get_header_value("User-Agent");
      res.set_content(WriteWorksheetFeed({{"Cars", server.url("/cells/1")}}), "application/atom+xml");
    });
    // The cell link names a different host from the one that served the feed. QueryWorksheetFeed
    // itself must raise the error, before anyone calls QueryCells.
    r.Get("/feeds/worksheets/elsewhere/public/full", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(WriteWorksheetFeed({{"Cars", "https://attacker.example/cells/1"}}), "application/atom+xml");
    });
    r.Get("/cells/1", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(WriteCellFeed({Cell(1, 1, "Name"), Cell(2, 1, "Flycar")}), "application/atom+xml");
    });
    r.Get("/feeds/worksheets/huge/public/full", [](const httplib::Request&, httplib::Response& res) {
      // The filler is 8,388,608 spaces, which leaves the XML well formed, so size is the only
      // ground for refusing it.
      res.set_content(std::string(kHead) + std::string((8u << 20), ' ') + "</feed>", "application/atom+xml");
    });
    server.Start();
    Http::SetCaFile(certificate.cert);
  }
  // The certificate setting is static and outlives the fixture; left in place, it would carry over
  // to later tests in the process.
  ~SheetsOverHttps() override { Http::SetCaFile({}); }

  std::string Feed(const std::string& id) { return server.url("/feeds/worksheets/" + id + "/public/full"); }

  // Must be declared before server: members are built in this order, and the server is given this
  // one's address.
  test::TestCertificate certificate;
  test::TestServer server;
  std::string agent;
};

TEST_F(SheetsOverHttps, QueriesTheFeedsAndNamesItself) {
  auto service = SpreadsheetsService::Create("GameDesignData");
  const WorksheetFeed feed = service->QueryWorksheetFeed(Feed("ok"));
  EXPECT_EQ(agent, "GameDesignData");
  ASSERT_EQ(feed.Count(), 1u);
  const auto cells = feed.entries[0].QueryCells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].value, "Flycar");
}

TEST_F(SheetsOverHttps, FailuresAreRaisedWithTheirMessage) {
  auto service = SpreadsheetsService::Create("GameDesignData");
  struct Case {
    std::string url;
    const char* message;
  };
  // An id without a route gives the 404. The last address uses a port from ClosedPort and expects
  // the message for a failed download, not one with a status.
  const Case cases[] = {
      {Feed("missing"), "HTTP status 404"},
      {Feed("elsewhere"), "is not on"},
      {Feed("huge"), "larger than"},
      {"https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/feeds", "cannot download"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    try {
      service->QueryWorksheetFeed(c.url);
      ADD_FAILURE() << "no error";
    } catch (const SheetsError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace flycar::sheets
