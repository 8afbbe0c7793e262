/*
 * Exercises the HTTP client against a local HTTPS server whose certificate is made for each test.
 * Requests from Http::Get and Http::GetTexture run in the background and move on as frames are
 * stepped, because the fixture adds HttpSystem to the world; GetBlocking returns a finished
 * response without frames. Results are judged by flags, status, error text and body or picture.
 * The list of accepted certificates is static state, set by the fixture's constructor and cleared
 * by its destructor. The last test calls the picture decoder directly.
 */
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Http.h"
#include "engine/HttpSystem.h"
#include "engine/Node.h"
#include "engine/services/TestServer.h"
#include "support/TestWorld.h"

namespace flycar {
namespace {

using test::TestCertificate;
using test::TestServer;

// Runs routines for the tests.
struct RoutineHost : Component {};

// What an awaited GET saw.
struct Fetched {
  std::string body;
  // Starts at a value no server sends, so an untouched result cannot pass for a real one.
  long status = -1;
  // Set last by Fetch; once it is true, the body and status are filled in.
  bool resumed = false;
};

// The address is taken by value because the routine goes on after the starting call has returned,
// when a reference to a temporary would dangle. The result is written after the wait, so it has to
// live until then.
Routine Fetch(std::string url, Fetched* out) {
  HttpOptions options;
  // The /hello route echoes this name, so the body also proves that the options reached the
  // server.
  options.userAgent = "FlycarTest";
  HttpRequest request = Http::Get(std::move(url), options);
  co_await request;
  out->body = request.text();
  out->status = request.responseCode();
  out->resumed = true;
}

class HttpTest : public test::WorldTest {
 protected:
  HttpTest() : certificate(TestCertificate::Make(dataDir.path())), server(&certificate) {
    world->AddSystem<HttpSystem>();
    auto& r = server.routes();
    r.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("hello " + req.get_header_value("User-Agent"), "text/plain");
    });
    r.Get("/poster.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::MakePng(3, 2), "image/png");
    });
    // Only a header that claims 20000 x 20000 pixels, 1.6 GB as RGBA. The refusal has to come from
    // the header, before memory is set aside for the picture.
    r.Get("/huge.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::PngHeader(20000, 20000), "image/png");
    });
    // The content type claims a PNG, but the bytes are not one; the decoder has to go by the
    // bytes.
    r.Get("/text.png", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html>not a picture</html>", "image/png");
    });
    // One byte more than 8 MiB: 8388609. The length is announced in the response headers.
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string((8u << 20) + 1, 'x'), "text/plain");
    });
    // A chunked response announces no length, so the client can notice the excess only while bytes
    // arrive. Blocks of 65536 are sent until the offset reaches 8454144, which is 129 blocks, one
    // more than 8 MiB holds.
    r.Get("/big-chunked", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= (8u << 20) + 65536) {
          sink.done();
          return true;
        }
        const std::string block(65536, 'y');
        // A failed write, for instance after the client has hung up, returns false and ends the
        // transfer.
        return sink.write(block.data(), block.size());
      });
    });
    r.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/passwd");
    });
    // Each number redirects to the next, /loop/0 to /loop/1 and so on without end, so only the
    // client's own limit stops it.
    r.Get(R"(/loop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("/loop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    });
    r.Get("/hop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/hello"); });
    // Host and port stay the same and only the scheme changes, which ties the failure to the
    // protocol rule.
    r.Get("/to-http", [](const httplib::Request& req, httplib::Response& res) {
      res.set_redirect("http://" + req.get_header_value("Host") + "/hello");
    });
    // Routes are registered before the server starts and stay fixed while it runs.
    server.Start();
    Http::SetCaFile(certificate.cert);
  }
  ~HttpTest() override { Http::SetCaFile({}); }

  // Steps frames until the request is done (a real network is involved, so time passes too).
  void WaitFor(const HttpRequest& request) {
    // Gives up after 3000 rounds, at least six seconds, and may return with the request
    // unfinished; callers check isDone themselves.
    for (int i = 0; i < 3000 && !request.isDone(); ++i) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Must stay declared before the server, which is handed its address: members are built in this
  // order and destroyed in reverse.
  TestCertificate certificate;
  TestServer server;
};

TEST_F(HttpTest, AwaitedGetResumesTheRoutineWithTheBody) {
  auto& host = world->CreateNode("host").AddComponent<RoutineHost>();
  Fetched got;
  host.StartRoutine("get", Fetch(server.url("/hello"), &got));
  EXPECT_FALSE(got.resumed);  // a transfer never completes inside the call that starts it
  for (int i = 0; i < 3000 && !got.resumed; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(got.resumed);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "hello FlycarTest");
  // A finished transfer must also leave the list of pending ones.
  EXPECT_EQ(Http::Pending(), 0u);
}

TEST_F(HttpTest, BlockingGetFollowsARedirectOnTheSameServer) {
  const HttpResponse r = Http::GetBlocking(server.url("/hop"));
  EXPECT_TRUE(r.error.empty()) << r.error;
  EXPECT_EQ(r.status, 200);
  // Tests for a prefix only, since no user agent was set and the rest of the body is the client's
  // default.
  EXPECT_EQ(r.body.rfind("hello ", 0), 0u);
}

// Every failure is a flag and a text.
TEST_F(HttpTest, FailuresAreFlagsAndTexts) {
  // A second certificate, separate from the one the fixture passed to SetCaFile, so the client has
  // no ground to accept this server.
  TestCertificate stranger = TestCertificate::Make(dataDir.path(), "stranger");
  TestServer untrusted(&stranger);
  untrusted.routes().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("should not be read", "text/plain");
  });
  untrusted.Start();
  const std::string down = "https://127.0.0.1:" + std::to_string(test::ClosedPort()) + "/hello";

  struct Case {
    const char* name;
    std::string url;
    // True when no usable answer came back, which includes refused redirects and oversized bodies;
    // a complete answer with an error status such as 404 is an HTTP error instead.
    bool network;
    // Zero together with a network error means that the status is not compared.
    long status;
    // Some parts leave out the first letter, such as "onnect", so that they match with or without
    // a capital.
    const char* errorPart;
  };
  const Case cases[] = {
      {"untrusted certificate", untrusted.url("/hello"), true, 0, "certificate"},
      {"server down", down, true, 0, "onnect"},
      {"not found", server.url("/missing"), false, 404, "404"},
      {"body over the cap", server.url("/big"), true, 0, "larger than"},
      {"chunked body over the cap", server.url("/big-chunked"), true, 200, "larger than"},
      {"redirect to a file", server.url("/to-file"), true, 302, "rotocol"},
      {"https redirected to plain http", server.url("/to-http"), true, 302, "rotocol"},
      {"more than five redirects", server.url("/loop/0"), true, 302, "edirect"},
      {"file address", "file:///etc/passwd", true, 0, "only http and https"},
      {"ftp address", "ftp://127.0.0.1/x", true, 0, "only http and https"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HttpResponse r = Http::GetBlocking(c.url);
    EXPECT_EQ(r.isNetworkError, c.network);
    // Exactly one of the two flags is set for each failure.
    EXPECT_EQ(r.isHttpError, !c.network);
    if (c.status != 0 || !c.network) {
      EXPECT_EQ(r.status, c.status);
    }
    EXPECT_FALSE(r.error.empty());
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << r.error;
    // Bytes that came in before the failure are not handed out: the oversized chunked answer had
    // status 200 and still ends with an empty body.
    EXPECT_TRUE(r.body.empty());
    EXPECT_EQ(r.picture, nullptr);
  }
}

TEST_F(HttpTest, UntrustedServerFailsAsyncToo) {
  Http::SetCaFile({});  // the system's certificates alone do not know the test certificate
  HttpRequest request = Http::Get(server.url("/hello"));
  WaitFor(request);
  ASSERT_TRUE(request.isDone());
  EXPECT_TRUE(request.isNetworkError());
  EXPECT_TRUE(request.text().empty());
}

TEST_F(HttpTest, PicturesDecodeWithinTheCaps) {
  struct Case {
    const char* path;
    bool decoded;
    const char* errorPart;
  };
  const Case cases[] = {
      {"/poster.png", true, ""},
      {"/missing.png", false, "404"},
      {"/text.png", false, "not a PNG or JPEG"},
      {"/huge.png", false, "20000 x 20000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest request = Http::GetTexture(server.url(c.path));
    WaitFor(request);
    ASSERT_TRUE(request.isDone());
    EXPECT_EQ(request.texture() != nullptr, c.decoded);
    // The error text is empty exactly when a picture came out.
    EXPECT_EQ(request.error().empty(), c.decoded) << request.error();
    EXPECT_NE(request.error().find(c.errorPart), std::string::npos) << request.error();
    if (c.decoded) {
      EXPECT_EQ(request.texture()->width, 3);
      EXPECT_EQ(request.texture()->height, 2);
      // Four bytes a pixel: 3 x 2 x 4 = 24. The assert keeps the index below from reading past a
      // short buffer.
      ASSERT_EQ(request.texture()->rgba.size(), 3u * 2u * 4u);
      EXPECT_EQ(request.texture()->rgba[1], 0x80);
    }
  }
}

TEST_F(HttpTest, DisposingARunningRequestCancelsIt) {
  server.routes();  // routes are fixed; /big takes a moment to send
  HttpRequest request = Http::Get(server.url("/big"));
  // Pushes the transfer along once without stepping a frame, so that Dispose meets a request
  // already under way.
  Http::Poll();
  request.Dispose();
  EXPECT_TRUE(request.isDone());
  EXPECT_FALSE(request.error().empty());
  EXPECT_EQ(Http::Pending(), 0u);
  request.Dispose();  // twice is harmless
}

TEST(HttpDecode, RefusesOversizedAndForeignBytes) {
  std::string error;
  // Together with the 4096 x 1 picture below this pins the limit on a side: 4096 passes, 4097 does
  // not.
  EXPECT_EQ(Http::DecodePicture(test::PngHeader(4097, 16), error), nullptr);
  EXPECT_NE(error.find("4097 x 16"), std::string::npos) << error;
  // The decoder reports through this string, so it is emptied between calls; otherwise an old
  // message could satisfy the next check.
  error.clear();
  EXPECT_EQ(Http::DecodePicture("GIF89a......", error), nullptr);
  EXPECT_FALSE(error.empty());
  error.clear();
  // The size is within the limit, so the refusal has to come from decoding itself.
  EXPECT_EQ(Http::DecodePicture(test::PngHeader(16, 16), error), nullptr);  // header, no pixels
  EXPECT_FALSE(error.empty());
  error.clear();
  const PicturePtr ok = Http::DecodePicture(test::MakePng(4096, 1), error);
  ASSERT_NE(ok, nullptr) << error;
  EXPECT_EQ(ok->width, 4096);
}

}  // namespace
}  // namespace flycar
