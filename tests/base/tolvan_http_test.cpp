// The HTTP client against tests/peers/http_peer.py on loopback, on the main (GUI) thread.

#include <gtest/gtest.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "base/tolvan_http.h"
#include "platform/streams.h"
#include "support/peer_process.h"

namespace lkp {
namespace {

// Each test gets its own peer process and a fresh client. The peer's port is known only at run
// time, so every address is built through Url.
class TolvanHttpTest : public ::testing::Test {
 protected:
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(peer_.Port()) + path;
  }

  // Declared before http_, so the peer is constructed before the client and destroyed after it.
  test::PeerProcess peer_{"http_peer.py"};
  TTolvanHttp http_;
};

// Covers both ways of framing a body: a Content-Length body of 100000 bytes, which needs many
// reads, and a chunked one. The third request, on the same connection, only gets "aaa" if the
// chunked reader also consumed everything after the last chunk.
TEST_F(TolvanHttpTest, ReadsBodiesByLengthAndByChunks) {
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=100000")), std::string(100000, 'a'));
  // ResponseCode and ResponseText both come from the status line of the last answer.
  EXPECT_EQ(http_.ResponseCode(), 200);
  EXPECT_EQ(http_.ResponseText(), "200 OK");
  EXPECT_EQ(http_.GetUrlText(Url("/chunked")), "hello world");
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=3")), "aaa") << "trailer left on the connection";
}

// A body of length 0, or a 204, must end the read at once while the connection stays open.
// Connected still being true shows the connection was kept rather than closed.
TEST_F(TolvanHttpTest, EmptyBodyWithKeepAliveReturnsAtOnce) {
  http_.ReadTimeout = 60000;  // waiting for a close would end only here
  EXPECT_EQ(http_.GetUrlText(Url("/empty")), "");
  EXPECT_TRUE(http_.Connected());
  EXPECT_EQ(http_.GetUrlText(Url("/no-content")), "");
  EXPECT_EQ(http_.ResponseCode(), 204);
}

// Equal /peer answers mean the same connection was reused, and a bare path reuses the last server.
// "localhost" is a different host string even though it reaches the same peer, so a new connection
// is expected.
TEST_F(TolvanHttpTest, KeepsOneConnectionPerServer) {
  const std::string first = http_.GetUrlText(Url("/peer"));
  EXPECT_EQ(http_.GetUrlText(Url("/peer")), first);
  EXPECT_EQ(http_.GetUrlText("/peer"), first) << "an address without a server stays on it";
  const std::string other =
      http_.GetUrlText("http://localhost:" + std::to_string(peer_.Port()) + "/peer");
  EXPECT_NE(other, first) << "another host needs another connection";
}

// An HTTP/1.0 answer makes the client drop the connection afterwards. Setting ProtocolVersion to
// pv1_0 on the client has the same effect, even for an ordinary answer.
TEST_F(TolvanHttpTest, Http10AnswerClosesTheConnection) {
  EXPECT_EQ(http_.GetUrlText(Url("/http10")), "old server");
  EXPECT_FALSE(http_.Connected());
  http_.ProtocolVersion = TTolvanHttpProtocolVersion::pv1_0;
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=2")), "aa");
  EXPECT_FALSE(http_.Connected());
}

// Redirects are not followed by default, so a 302 raises a protocol exception.
TEST_F(TolvanHttpTest, FollowsRedirectsWhenAskedAndUpToTheLimit) {
  EXPECT_THROW(http_.GetUrlText(Url("/redirect?n=1")), ETolvanHttpProtocolException);

  http_.HandleRedirects = true;
  EXPECT_EQ(http_.GetUrlText(Url("/redirect?n=3")), "done");
  EXPECT_EQ(http_.GetUrlText(Url("/location200")), "aa") << "a Location makes a redirect";

  http_.RedirectMaximum = 3;
  // Trace with a limit of 3: from n=5 the client follows three redirects, to n=4, n=3 and n=2. The
  // answer for n=2 is then returned unfollowed, with its body "moved" and its Location kept.
  EXPECT_EQ(http_.GetUrlText(Url("/redirect?n=5")), "moved");
  EXPECT_EQ(http_.Response().Location, "/redirect?n=2");
  EXPECT_EQ(http_.GetUrlText(Url("/redirect?n=2")), "done") << "the count starts again";

  // The followed target answers 404, and that raises like any failing status at the end of a
  // chain.
  EXPECT_THROW(http_.GetUrlText(Url("/redirect-to?url=/404")), ETolvanHttpProtocolException);
  EXPECT_EQ(http_.GetUrlText(Url("/redirect?n=2")), "done") << "the count starts again";
}

// Another scheme would be spoken to as plain HTTP on port 80.
TEST_F(TolvanHttpTest, ARedirectToAnotherSchemeIsRefused) {
  http_.HandleRedirects = true;
  // An answer with a status-code error counts as a failure here. Only the plain exception carrying
  // the unsupported-protocol message passes.
  for (const std::string scheme : {"ftp", "file", "gopher"}) {
    try {
      http_.GetUrlText(Url("/redirect-to?url=" + scheme + "://127.0.0.1/x"));
      ADD_FAILURE() << scheme << " followed";
    } catch (const ETolvanHttpProtocolException& e) {
      ADD_FAILURE() << scheme << ": " << e.Message();
    } catch (const ETolvanHttpException& e) {
      EXPECT_EQ(e.Message(), "Unsupported protocol \"" + scheme + "\"");
    }
  }
  EXPECT_EQ(http_.GetUrlText(Url("/redirect-to?url=HTTP://127.0.0.1:" +
                                 std::to_string(peer_.Port()) + "/length?n=2")),
            "aa")
      << "the scheme in any case";
}

// Without a handler, an unfollowed 302 raises with the status code and the status line's text.
TEST_F(TolvanHttpTest, RedirectEventDecides) {
  try {
    http_.GetUrlText(Url("/redirect?n=1"));
    FAIL();
  } catch (const ETolvanHttpProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 302);
    EXPECT_EQ(e.Message(), "302 Found");
  }
  // The handler rewrites the destination and sets handled, which makes the client follow even
  // though HandleRedirects is still false. The "&seen" suffix in Response().Location shows the
  // rewritten destination was used.
  http_.OnRedirect = [](TTolvanHttp&, std::string& dest, int&, bool& handled) {
    dest += "&seen";
    handled = true;
  };
  EXPECT_EQ(http_.GetUrlText(Url("/redirect?n=1")), "moved");
  EXPECT_EQ(http_.Response().Location, "/redirect?n=0&seen");
}

// A 304 raises with its code. The next request on the same client succeeds, so the client did not
// wait for a body that a 304 never carries.
TEST_F(TolvanHttpTest, NotModifiedIsAnErrorWithoutBody) {
  try {
    http_.GetUrlText(Url("/304"));
    FAIL();
  } catch (const ETolvanHttpProtocolException& e) {
    EXPECT_EQ(e.ErrorCode(), 304);
  }
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a");
}

// The answer advertises a ContentLength of 10, but no body bytes follow a HEAD. Reading them would
// either fill the body stream or misframe the following GET, which the last check catches.
TEST_F(TolvanHttpTest, HeadReadsNoBody) {
  TStringStream body;
  http_.PerformRequest(TTolvanHttpMethod::hmHead, Url("/head"), {}, &body);
  EXPECT_EQ(body.DataString(), "");
  EXPECT_EQ(http_.Response().ContentLength, 10);
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=2")), "aa");
}

// Basic credentials are username and password joined by a colon and base64-encoded; /auth echoes
// the Authorization header.
TEST_F(TolvanHttpTest, SendsBasicAuthorizationAndKeepsTheQuery) {
  http_.Request.Username = "Aladdin";
  http_.Request.Password = "open sesame";
  EXPECT_EQ(http_.GetUrlText(Url("/auth")), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  // /target echoes the request target. The query, including its %20 escape, is sent unchanged, and
  // the fragment after '#' is not sent. Nothing follows the "|" because no proxy credentials are
  // set.
  EXPECT_EQ(http_.GetUrlText(Url("/target?a=1&b=%20#bookmark")), "/target?a=1&b=%20|");
}

// With a proxy set, the request goes to ProxyServer:ProxyPort, which is the peer here. The full
// absolute address is sent as the target, together with Basic Proxy-Authorization. The ".invalid"
// host appears only in the request line.
TEST_F(TolvanHttpTest, PlainProxyGetsAbsoluteTargetAndItsCredentials) {
  http_.Request.ProxyServer = "127.0.0.1";
  http_.Request.ProxyPort = peer_.Port();
  http_.Request.ProxyUsername = "proxy";
  http_.Request.ProxyPassword = "secret";
  EXPECT_EQ(http_.GetUrlText("http://camera.invalid:8080/target?x=1"),
            "http://camera.invalid:8080/target?x=1|Basic cHJveHk6c2VjcmV0");
}

// A string list is posted as its lines, each ending in CRLF. A stream is posted byte for byte,
// including a NUL and 0xFF, and /echo sends the body back. A POST with no source raises.
TEST_F(TolvanHttpTest, PostsTextLinesAndStreams) {
  TStringList lines;
  lines.Add("first");
  lines.Add("second");
  TStringStream answer;
  http_.PerformRequest(TTolvanHttpMethod::hmPost, Url("/echo"), &lines, &answer);
  EXPECT_EQ(answer.DataString(), "first\r\nsecond\r\n");

  // The explicit length of 8 keeps the leading '\0' from ending the string.
  TStringStream data(std::string("\0binary\xff", 8));
  TStringStream echoed;
  http_.PerformRequest(TTolvanHttpMethod::hmPost, Url("/echo"), &data, &echoed);
  EXPECT_EQ(echoed.DataString(), data.DataString());
  EXPECT_THROW(http_.PerformRequest(TTolvanHttpMethod::hmPost, Url("/echo"), {}, &echoed),
               ETolvanHttpException);
}

// A closed case is a server that stops mid-body, which surfaces as EKvConnClosedGracefully. The
// other cases are malformed framing. After each one, Cancelled stays false and a new request
// works.
TEST_F(TolvanHttpTest, BrokenAnswersRaiseAndTheNextRequestWorks) {
  struct Case {
    const char* path;
    bool closed;  // a body cut short by the server
  };
  for (const Case c : {Case{"/truncated", true}, Case{"/truncated-chunked", true},
                       Case{"/bad-length", false}, Case{"/bad-chunk", false}}) {
    TStringStream body;
    if (c.closed) {
      EXPECT_THROW(http_.Get(Url(c.path), body), EKvConnClosedGracefully) << c.path;
    } else {
      EXPECT_THROW(http_.Get(Url(c.path), body), ETolvanHttpException) << c.path;
    }
    EXPECT_FALSE(http_.Cancelled());
    EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a") << c.path;
  }
}

// An https address is refused with this message instead of being spoken to as plain HTTP, which
// the plain peer would have answered.
TEST_F(TolvanHttpTest, HttpsWithoutTlsLayerIsRefused) {
  try {
    http_.GetUrlText("https://127.0.0.1:" + std::to_string(peer_.Port()) + "/");
    FAIL();
  } catch (const ETolvanHttpException& e) {
    EXPECT_EQ(e.Message(), "Intercept value is not valid");
  }
}

// Trace: Get blocks on /trickle while the body copy dispatches events. After 300 ms the timer runs
// on the same thread, tries a nested request, which must throw, and then cancels. Get returns
// without throwing, holding only part of the body.
TEST_F(TolvanHttpTest, TimerOnTheMainThreadCancelsATricklingBody) {
  // The timer can fire only while the body copy dispatches the main thread's events.
  bool refused = false;
  QTimer::singleShot(300, [this, &refused] {
    try {
      http_.GetUrlText(Url("/length?n=1"));
    } catch (const ETolvanHttpException&) {
      refused = true;
    }
    // The cancel comes after the nested attempt, so the refusal can only be caused by the running
    // request.
    http_.CancelTransfer();
  });
  TStringStream body;
  http_.Get(Url("/trickle"), body);
  EXPECT_TRUE(http_.Cancelled());
  EXPECT_TRUE(refused) << "a request inside a running one must be refused";
  EXPECT_LT(body.DataString().size(), 1000000u);
  // A cancelled transfer drops the connection. Cancelled describes only the last request, and the
  // next one clears it.
  EXPECT_FALSE(http_.Connected());
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a");
  EXPECT_FALSE(http_.Cancelled());
}

// OnWork reporting wmRead shows that body bytes have arrived, so the cancel from the second thread
// lands mid-body.
TEST_F(TolvanHttpTest, AnotherThreadCancelsATricklingBody) {
  std::atomic<bool> data_seen{false};
  std::atomic<bool> returned{false};
  bool transfer_went_on = false;
  // OnWork writes the flag on the transfer's thread while the canceller reads it on its own
  // thread, hence std::atomic.
  http_.OnWork = [&data_seen](TKvTCPConnection&, TKvWorkMode mode, int64_t) {
    if (mode == TKvWorkMode::wmRead) data_seen = true;
  };
  std::thread canceller([this, &data_seen, &returned, &transfer_went_on] {
    while (!data_seen) std::this_thread::yield();
    http_.CancelTransfer();
    // The whole body would take 2000 s; a transfer that outlives the cancel is cut here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!returned && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    transfer_went_on = !returned;
    // Disconnect is a fallback that ends a transfer the cancel failed to stop. transfer_went_on is
    // written only by the canceller and read after join, so it needs no atomic.
    if (transfer_went_on) http_.Disconnect();
  });
  TStringStream body;
  http_.Get(Url("/trickle"), body);
  returned = true;
  canceller.join();
  EXPECT_FALSE(transfer_went_on) << "the cancel did not stop the transfer";
  EXPECT_TRUE(http_.Cancelled());
  EXPECT_LT(body.DataString().size(), 1000000u);
  EXPECT_FALSE(http_.Connected());
}

// Cancelled while waiting for the status line: quiet, and nothing of the previous answer stays.
TEST_F(TolvanHttpTest, CancelBeforeTheStatusLineLeavesNoResponse) {
  // The 404 first fills the code, text and headers, so the later zero and empty checks prove the
  // cancelled request cleared them.
  TStringStream missing;
  EXPECT_THROW(http_.Get(Url("/404"), missing), ETolvanHttpProtocolException);
  ASSERT_EQ(http_.ResponseCode(), 404);

  std::atomic<bool> request_sent{false};
  // wmWrite means the request went out. /silent never answers, so the cancel arrives while the
  // status line is awaited, and Get returns without throwing.
  http_.OnWork = [&request_sent](TKvTCPConnection&, TKvWorkMode mode, int64_t) {
    if (mode == TKvWorkMode::wmWrite) request_sent = true;
  };
  std::thread canceller([this, &request_sent] {
    while (!request_sent) std::this_thread::yield();
    http_.CancelTransfer();
  });
  TStringStream body;
  http_.Get(Url("/silent"), body);
  canceller.join();
  EXPECT_TRUE(http_.Cancelled());
  EXPECT_EQ(http_.ResponseCode(), 0);
  EXPECT_EQ(http_.ResponseText(), "");
  EXPECT_EQ(http_.RawHeaders().Count(), 0);
  EXPECT_EQ(body.DataString(), "");
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a");
}

TEST_F(TolvanHttpTest, ABodyBeyondTheLimitIsRefusedHoweverItIsSent) {
  // The limit is 1048576 bytes: a body of exactly that size is accepted. Each of the other paths
  // raises the same message, keeps at most the limit in the body stream and closes the connection.
  http_.MaxBodyBytes = 1 << 20;
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=1048576")).size(), 1048576u) << "the limit itself";
  for (const char* path : {"/length?n=1048577", "/huge-length", "/endless", "/endless-chunked"}) {
    SCOPED_TRACE(path);
    TStringStream body;
    try {
      http_.Get(Url(path), body);
      ADD_FAILURE() << "no error";
    } catch (const ETolvanHttpException& error) {
      EXPECT_EQ(error.Message(), "The server's answer is larger than the limit of 1 MB.");
    }
    EXPECT_LE(body.Size(), 1 << 20) << "nothing beyond the limit is kept";
    EXPECT_FALSE(http_.Connected());
  }
  EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a");
}

// Lines a thousand times the longest length would be 64 MB held for one answer: header lines
// beyond 64 KB together are refused as they come, in the head and in a chunked answer's trailer.
TEST_F(TolvanHttpTest, HeaderLinesBeyondTheirLimitTogetherAreRefused) {
  const std::string too_large = "The server's header lines are larger than the limit of 64 KB.";
  // Worked numbers: 16 lines of 4096 bytes make 65536 bytes, the 64 KB limit itself, and are
  // accepted as trailers. In the head, the Content-Length line pushes the same 16 lines over. 1001
  // short lines fail on their count, not their size.
  const struct {
    const char* path;
    std::string error;  // empty: accepted
  } cases[] = {
      {"/big-headers?n=15&size=4096", ""},
      {"/big-trailers?n=16&size=4096", ""},  // 64 KB exactly
      {"/big-trailers?n=17&size=4096", too_large},
      {"/big-headers?n=16&size=4096", too_large},  // with its Content-Length line
      {"/big-headers?n=999&size=65000", too_large},
      {"/big-trailers?n=999&size=65000", too_large},
      {"/big-headers?n=1001&size=10", "Too many header lines."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TStringStream body;
    try {
      http_.Get(Url(c.path), body);
      EXPECT_EQ(c.error, "");
      EXPECT_EQ(body.DataString(), "ok");
    } catch (const ETolvanHttpException& error) {
      EXPECT_EQ(error.Message(), c.error);
      // A refused head or trailer drops the connection, and the following request opens a new one.
      EXPECT_FALSE(http_.Connected());
    }
    EXPECT_EQ(http_.GetUrlText(Url("/length?n=1")), "a");
  }
}

// A silent server ends at the silence limit; one that trickles ends at the request's limit, even
// though every byte restarts the silence. The socket's text stays and a line says why.
TEST_F(TolvanHttpTest, SilentAndTricklingServersEndAtTheirLimits) {
  // silence_ms sets ReadTimeout, the limit on silence between reads; request_ms sets
  // TransferTimeLimitMs, the limit on the whole request. /silent hits the 1 s silence limit, while
  // /drip and /trickle stay under 30 s of silence but pass 2 s in total.
  const struct {
    const char* path;
    int silence_ms;
    int request_ms;
    const char* line;
  } cases[] = {
      {"/silent", 1000, 60000, "The server did not answer within 1 s."},
      {"/drip", 30000, 2000, "The server did not send its whole answer within 2 s."},
      {"/trickle", 30000, 2000, "The server did not send its whole answer within 2 s."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    http_.ReadTimeout = c.silence_ms;
    http_.TransferTimeLimitMs = c.request_ms;
    TStringStream body;
    try {
      http_.Get(Url(c.path), body);
      ADD_FAILURE() << "no error";
    } catch (const ESocketError& error) {
      EXPECT_EQ(error.ErrorCode(), kWsaETimedOut);
      EXPECT_EQ(error.Message(),
                "Socket Error # 10060\r\nRead timed out.\r\n" + std::string(c.line));
    }
    EXPECT_FALSE(http_.Connected());
  }
}

// The port is -1 when none is given and a missing path becomes "/". The fragment is dropped and
// IPv6 brackets are removed. A path-only address leaves protocol and host empty, and a port beyond
// range raises.
TEST(TolvanHttpUrlTest, SplitsAddresses) {
  struct Case {
    const char* url;
    const char* protocol;
    const char* host;
    int port;
    const char* path;
  };
  for (const Case c :
       {Case{"http://cam.local/a/b.jpg?x=1#top", "http", "cam.local", -1, "/a/b.jpg?x=1"},
        Case{"https://h:8443", "https", "h", 8443, "/"},
        Case{"http://[::1]:81?q", "http", "::1", 81, "/?q"},
        Case{"/only/path", "", "", -1, "/only/path"}}) {
    const TTolvanHttpUrl parts = SplitHttpUrl(c.url);
    EXPECT_EQ(parts.protocol, c.protocol) << c.url;
    EXPECT_EQ(parts.host, c.host) << c.url;
    EXPECT_EQ(parts.port, c.port) << c.url;
    EXPECT_EQ(parts.path, c.path) << c.url;
  }
  EXPECT_THROW(SplitHttpUrl("http://h:99999/"), ETolvanHttpException);
}

// Headers come out in a fixed order, with Range open-ended from ContentRangeStart. An empty
// password still encodes the trailing colon. The second call refills the list rather than
// appending, and false leaves out Proxy-Authorization.
TEST(IdHttpInfoTest, BuildsRequestHeadersInOrder) {
  TIdHttpInfo info;
  info.Referer = "r";
  info.ContentLength = 5;
  info.ContentRangeStart = 10;
  info.Username = "u";
  info.ProxyServer = "p";
  info.ProxyUsername = "pu";
  info.ExtraHeaders.Add("X-One: 1");
  TStringList lines;
  info.BuildRequestHeaders(lines);
  EXPECT_EQ(lines.Text(),
            "Accept: text/html, */*\r\nReferer: r\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\nContent-Length: 5\r\n"
            "Range: bytes=10-\r\nAuthorization: Basic dTo=\r\n"
            "Proxy-Authorization: Basic cHU6\r\nX-One: 1\r\n");
  info.BuildRequestHeaders(lines, false);
  EXPECT_EQ(lines.IndexOf("Proxy-Authorization: Basic cHU6"), -1);
}

// Header names match without regard to case. "bytes 5-9/100" gives a start of 5 and an end of 9,
// and unknown headers stay in ExtraHeaders. HasContentLength is true even for a length of 0. A
// negative, non-numeric or oversized length raises.
TEST(IdHttpInfoTest, ParsesKnownHeadersAndKeepsTheRest) {
  TStringList lines;
  lines.Add("content-length: 0");
  lines.Add("Content-Range: bytes 5-9/100");
  lines.Add("Date: Sun, 06 Nov 1994 08:49:37 GMT");
  lines.Add("Transfer-Encoding: identity");
  TIdHttpInfo info;
  info.ParseResponseHeaders(lines);
  EXPECT_TRUE(info.HasContentLength);
  EXPECT_EQ(info.ContentLength, 0);
  EXPECT_EQ(info.ContentRangeStart, 5u);
  EXPECT_EQ(info.ContentRangeEnd, 9u);
  EXPECT_EQ(info.Date, UnixToDateTime(784111777));
  EXPECT_EQ(info.ExtraHeaders.Text(), "Transfer-Encoding: identity\r\n");

  for (const char* bad :
       {"Content-Length: -1", "Content-Length: 12x", "Content-Length: 9999999999"}) {
    TStringList one;
    one.Add(bad);
    EXPECT_THROW(info.ParseResponseHeaders(one), ETolvanHttpException) << bad;
  }
}

}  // namespace
}  // namespace lkp
