// Reading camera answers: headers and the content-type rule, multipart parts and their length
// limits, chunk framing, 40-byte frames, the IC-1000 answer, catching up to the newest picture
// and aborts, against tests/peers/ip_camera_peer.py.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/kv_exceptions.h"
#include "base/kv_tcp_client.h"
#include "support/peer_process.h"
#include "surveillance/ip_camera_peer_client.h"
#include "surveillance/vs_ipcam_headers.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_parts.h"
#include "surveillance/vs_ipcam_reader.h"
#include "surveillance/vs_ipcam_request.h"

namespace lkp {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Passes the body's whole memory, Size() bytes from Memory(), to the peer helper that reads back
// the picture's number.
int BodyNumber(TGlobalMemoryStream& body) {
  return test::PicturePeerNumber({body.Memory(), static_cast<size_t>(body.Size())});
}

// Splits the answer into a fresh list and drops the body offset that SplitIpcAnswer returns.
TIpcHeaderList HeadersOf(std::string_view answer) {
  TIpcHeaderList headers;
  SplitIpcAnswer(answer, headers);
  return headers;
}

// The header name may be in any case, and blanks after the colon or at the end are allowed. The
// value's case must match, a blank before ';' or before the colon fails, and a longer name ending
// in Content-Type does not count.
TEST(IpcHeaderTest, ContentTypeMustMatchExactlyUpToItsParameters) {
  const struct {
    const char* header;
    bool accepted;
  } cases[] = {
      {"Content-Type: multipart/x-mixed-replace;boundary=x", true},
      {"content-TYPE:multipart/x-mixed-replace", true},
      {"Content-Type:   multipart/x-mixed-replace; boundary=x  ", true},
      {"Content-Type: multipart/x-mixed-replace ;boundary=x", false},
      {"Content-Type: Multipart/X-Mixed-Replace;boundary=x", false},
      {"Content-Type : multipart/x-mixed-replace", false},
      {"X-Content-Type: multipart/x-mixed-replace", false},
  };
  for (const auto& c : cases) {
    // Each case is a status line, the one header and the blank line that ends the block.
    const TIpcHeaderList headers =
        HeadersOf(std::string("HTTP/1.1 200 OK\r\n") + c.header + "\r\n\r\n");
    EXPECT_EQ(headers.ContentTypeIs("multipart/x-mixed-replace"), c.accepted) << c.header;
  }
  // With two Content-Type lines the first one decides, so image/jpeg matches and text/html is
  // never used.
  const TIpcHeaderList first_wins =
      HeadersOf("A\r\nContent-Type: image/jpeg\r\nContent-Type: text/html\r\n\r\n");
  EXPECT_TRUE(first_wins.ContentTypeIs("image/jpeg"));
  // Chunked is found as the second coding of the list and in mixed case; a block without
  // Transfer-Encoding is not chunked.
  EXPECT_TRUE(HeadersOf("A\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n").Chunked());
  EXPECT_FALSE(HeadersOf("A\r\n\r\n").Chunked());
}

TEST(IpcHeaderTest, SplitsAWholeAnswerAndLogsItsLines) {
  TIpcHeaderList headers;
  // The CR inside "Con\rtent" is removed and a bare LF ends the Content-Type line. The CRLF after
  // it is the empty line, so the returned offset points at BODY.
  const std::string answer = "HTTP/1.0 200 OK\r\nCon\rtent-Type: image/jpeg\n\r\nBODY\r\n";
  EXPECT_EQ(answer.substr(SplitIpcAnswer(answer, headers)), "BODY\r\n");
  ASSERT_EQ(headers.Count(), 2);
  EXPECT_EQ(headers[1], "Content-Type: image/jpeg") << "CR dropped wherever it is";
  // The status line has no colon, so it is logged with an empty name before '='. A header's colon
  // becomes '=' and the blank after it stays. Both lines are logged at level 0.
  const std::vector<std::pair<std::string, int>> logged = {
      {"IP HTTP: =HTTP/1.0 200 OK", 0}, {"IP HTTP: Content-Type= image/jpeg", 0}};
  EXPECT_EQ(headers.LogTexts(), logged);
  EXPECT_EQ(HeadersOf("X: \x9A\r\n").LogTexts()[0].first, "IP HTTP: X= š") << "Windows-1250";
  // An empty list still logs one line, at level 6 rather than 0.
  EXPECT_EQ(TIpcHeaderList().LogTexts(),
            (std::vector<std::pair<std::string, int>>{{"IP HTTP: Empty header", 6}}));
  // With no line end anywhere, the returned offset is the input's whole length, 11.
  EXPECT_EQ(SplitIpcAnswer("no line end", headers), 11u);
}

TEST(IpcHeaderTest, TooManyHeaderLinesAreInvalidData) {
  std::string answer;
  // Builds exactly kMaxHeaderLines lines; closed with a blank line, that block is still allowed.
  for (int i = 0; i < kMaxHeaderLines; ++i) answer += "X-Line: " + std::to_string(i) + "\r\n";
  TIpcHeaderList headers;
  EXPECT_NO_THROW(SplitIpcAnswer(answer + "\r\n", headers));
  TIpcHeaderList more;
  // One line more than kMaxHeaderLines throws, even though the block is properly ended.
  EXPECT_THROW(SplitIpcAnswer(answer + "X: y\r\n\r\n", more), EIPCamera);
}

// A line that is not a length line gives nullopt. A length line whose value is not a whole
// positive number gives 0. Values up to 16777216 are returned unchanged.
TEST(IpcPartLengthTest, LengthLinesAndTheirLimits) {
  const struct {
    const char* line;
    std::optional<int64_t> length;
  } cases[] = {
      {"content-length: 5120", 5120},
      {"content-length:5120", 5120},
      {"content-length:   16777216", 16777216},
      {"content-length: abc", 0},
      {"content-length: 12ab", 0},
      {"content-length: 0", 0},
      {"content-length: -1", 0},
      {"content-length: -99999999999999999999", 0},
      {"content-length:", 0},
      {"content-type: image/jpeg", std::nullopt},
      {"--myboundary", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePartLengthLine(c.line), c.length) << c.line;
  // One past the limit, and a value too big for int64_t, throw rather than giving 0, so an
  // oversized announcement is invalid data and not a bad part.
  EXPECT_THROW(ParsePartLengthLine("content-length: 16777217"), EIPCamera);
  EXPECT_THROW(ParsePartLengthLine("content-length: 99999999999999999999"), EIPCamera);
}

// The stream holds a chunk extension, a size followed by a blank and junk, a trailer line, and
// bytes after the last chunk.
TEST(IpcChunkDecoderTest, DecodesWhateverWayTheBytesArrive) {
  const std::string framed = "5;ext=1\r\nhello\r\n6 x\r\n world\r\n0\r\nTrailer: t\r\n\r\nNEXT";
  // Cuts the input at every offset from 0 to its full size, so each decoder state sees its bytes
  // stop once and resume on the second Decode call.
  for (size_t split = 0; split <= framed.size(); ++split) {
    TIpcChunkDecoder decoder;
    TKvBuffer input;
    TKvBuffer output;
    input.Append(framed.data(), split);
    // Whatever Decode cannot finish stays in input, and the second call continues from there.
    decoder.Decode(input, output);
    input.Append(framed.data() + split, framed.size() - split);
    decoder.Decode(input, output);
    EXPECT_EQ(output.View(), "hello world") << split;
    EXPECT_TRUE(decoder.Finished()) << split;
    EXPECT_EQ(input.View(), "NEXT") << "bytes after the body stay";
  }
}

// Covers a size that is not hex, data not followed by CRLF, a negative size, a size of 0x80000000,
// and a size line of 2000 digits with no end.
TEST(IpcChunkDecoderTest, BrokenFramingIsInvalidData) {
  for (const std::string& framed : std::vector<std::string>{
           "zz\r\n", "5\r\nhelloX\r\n", "-5\r\n", "80000000\r\n", std::string(2000, '1')}) {
    TIpcChunkDecoder decoder;
    TKvBuffer input;
    TKvBuffer output;
    input.Append(framed.data(), framed.size());
    EXPECT_THROW(decoder.Decode(input, output), EIPCamera) << framed.substr(0, 20);
  }
}

TEST(IpcAnswerTest, Ic1000AnswerAndHalfLengthRule) {
  const uint8_t answer[] = {0x12, 0x05, 0x00, 0x00};
  EXPECT_EQ(Ic1000PictureLength(answer), 4613);
  const uint8_t invalid[] = {0x00, 0x00, 0x12, 0x05};
  // The same four bytes in another order are not a valid answer and give length 0.
  EXPECT_EQ(Ic1000PictureLength(invalid), 0);
  // The filter refuses a length at most half of the last accepted one. After 20000, both 10000 and
  // 9000 fail. 10001 passes and becomes the reference, so 5001, above 5000.5, passes too.
  TIc1000LengthFilter filter;
  EXPECT_TRUE(filter.Accept(20000)) << "the first picture always passes";
  EXPECT_FALSE(filter.Accept(10000));
  EXPECT_FALSE(filter.Accept(9000)) << "a dropped picture does not lower the reference";
  EXPECT_TRUE(filter.Accept(10001));
  EXPECT_TRUE(filter.Accept(5001));
  // Reset forgets the reference, so the next length passes as a first one.
  filter.Reset();
  EXPECT_TRUE(filter.Accept(1));
}

TEST(IpcAnswerTest, FrameHeaderLengthLimits) {
  uint8_t header[40] = {};
  const auto with_length = [&](uint32_t length) {
    // Writes the length into bytes 22 to 25 of the 40-byte header, least significant byte first.
    for (int i = 0; i < 4; ++i) header[22 + i] = static_cast<uint8_t>(length >> (8 * i));
    return header;
  };
  // Accepted lengths run from 1 to 0xFFFFF; 0x100000 and 0 throw.
  EXPECT_EQ(FramedPictureLength(with_length(0xFFFFF)), 0xFFFFFu);
  EXPECT_EQ(FramedPictureLength(with_length(1)), 1u);
  EXPECT_THROW(FramedPictureLength(with_length(0x100000)), EIPCamera);
  EXPECT_THROW(FramedPictureLength(with_length(0)), EIPCamera);
}

// A connection to the peer with the answer's headers read.
class IpcStreamTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& peer_args) {
    // Each Start launches a new peer process and connects client_ to its port on the loopback
    // address.
    peer_ = std::make_unique<test::PeerProcess>("ip_camera_peer.py", peer_args);
    client_.SetHost("127.0.0.1");
    client_.SetPort(peer_->Port());
    client_.Connect();
  }
  void OpenHttp(const std::string& target) {
    Start({"--model", "http"});
    SendCameraRequest(client_, "GET " + target + " HTTP/1.1", {"127.0.0.1", peer_->Port()});
    // Unchunked comes first because the header block is never chunk-framed, and reader_ may still
    // be chunked from an earlier answer in the same test. Only after the headers does reader_ take
    // this answer's framing.
    reader_.SetChunked(false);
    // Clears headers from an earlier open, so ContentTypeIs and Chunked see only this answer.
    headers_ = {};
    ReadIpcHeaderBlock(reader_, 1000, kAnswerTimeMs, headers_);
    reader_.SetChunked(headers_.Chunked());
  }
  void OpenFrames40(std::vector<std::string> args) {
    // The model arguments go first, ahead of the test's own options.
    args.insert(args.begin(), {"--model", "frames40"});
    Start(args);
    SendCameraRequest(client_, "GET /cgi-bin/Stream?Video", {"127.0.0.1", peer_->Port()});
    // No header block is read for this model; the reader is only set unchunked and left at the
    // first frame.
    reader_.SetChunked(false);
  }
  // Passes only_waiting as false, the mode for a single plain read; TNewestPicture drives the
  // other mode.
  TIpcPartResult NextPart() { return ReadMultipartPart(reader_, body_, false, {}); }
  TIpcPartResult NextFrame() { return ReadFramedPicture(reader_, body_, false); }
  // Polls the peer's list of sent parts every 20 ms for up to 10 s. It does not fail on timeout
  // and leaves that to the test's later checks.
  void WaitForParts(size_t count) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(10);
    while (test::PeerParts(peer_->Port()).size() < count && steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  // Aborts from another thread after `delay` and says how long the call then took to return.
  template <typename Call>
  milliseconds AbortedAfter(milliseconds delay, bool cancel_read, Call call) {
    // The abort time is taken before abort_ is set, so the measured span runs from the abort to
    // the call's return.
    std::atomic<int64_t> aborted_at{0};
    std::thread aborter([&] {
      std::this_thread::sleep_for(delay);
      aborted_at = steady_clock::now().time_since_epoch().count();
      abort_ = true;
      // With cancel_read the blocked socket read is cancelled as well; without it the reader must
      // notice abort_ by itself.
      if (cancel_read) client_.CancelRead();
    });
    call();
    const auto returned = steady_clock::now().time_since_epoch().count();
    // The join comes before aborted_at is read, so the aborter's write is complete.
    aborter.join();
    return std::chrono::duration_cast<milliseconds>(steady_clock::duration(returned - aborted_at));
  }

  std::unique_ptr<test::PeerProcess> peer_;
  TKvTCPClient client_;
  std::atomic<bool> abort_{false};
  // Declared after client_ and abort_, so both exist when reader_ is built around them. The lambda
  // lets the reader poll abort_ while the aborter thread sets it.
  TIpcAnswerReader reader_{client_, [this] { return abort_.load(); }};
  TIpcHeaderList headers_;
  TGlobalMemoryStream body_;
};

TEST_F(IpcStreamTest, ReadsConsecutiveParts) {
  OpenHttp("/video.mjpg?interval_ms=20");
  EXPECT_EQ(headers_[0], "HTTP/1.1 200 OK");
  EXPECT_TRUE(headers_.ContentTypeIs("multipart/x-mixed-replace"));
  // The peer numbers parts from 1, so three plain reads must give 1, 2 and 3 with none skipped.
  for (int number = 1; number <= 3; ++number) {
    ASSERT_EQ(NextPart(), TIpcPartResult::kPicture);
    EXPECT_EQ(BodyNumber(body_), number);
  }
}

TEST_F(IpcStreamTest, ReadsChunkedPartsSplitAcrossChunks) {
  // The answer is chunked in 700-byte chunks, so part boundaries need not fall on chunk
  // boundaries.
  OpenHttp("/video.mjpg?interval_ms=20&chunked=1&chunk=700&size=320x240");
  ASSERT_TRUE(headers_.Chunked());
  for (int number = 1; number <= 3; ++number) {
    ASSERT_EQ(NextPart(), TIpcPartResult::kPicture);
    EXPECT_EQ(BodyNumber(body_), number);
  }
}

TEST_F(IpcStreamTest, LengthLineInAnyCaseAndWithoutBlank) {
  // %20 is a URL-encoded blank. The length line is upper case with a blank in one case and lower
  // case without one in the other.
  for (const char* line : {"CONTENT-LENGTH:%20{n}", "content-length:{n}"}) {
    SCOPED_TRACE(line);
    OpenHttp(std::string("/video.mjpg?pad=5120&interval_ms=20&length_line=") + line);
    ASSERT_EQ(NextPart(), TIpcPartResult::kPicture);
    // The body must be exactly the padded 5120 bytes the query asks for.
    EXPECT_EQ(body_.Size(), 5120);
    EXPECT_EQ(BodyNumber(body_), 1);
    // Each iteration starts a new peer, so the old connection is closed first.
    client_.Disconnect();
  }
}

TEST_F(IpcStreamTest, UnusableLengthFailsThatPartAndTheNextOneIsFound) {
  // Each unusable length gives kBadLength for part 1 only. The reader then finds part 2 behind it
  // on the same connection.
  for (const char* length : {"abc", "0", "-1"}) {
    SCOPED_TRACE(length);
    OpenHttp(std::string("/video.mjpg?interval_ms=20&first_length=") + length);
    EXPECT_EQ(NextPart(), TIpcPartResult::kBadLength);
    ASSERT_EQ(NextPart(), TIpcPartResult::kPicture);
    EXPECT_EQ(BodyNumber(body_), 2);
    client_.Disconnect();
  }
}

TEST_F(IpcStreamTest, OversizedLengthIsInvalidData) {
  // 16777217 is one past the ParsePartLengthLine limit, so the read throws instead of returning
  // kBadLength.
  OpenHttp("/video.mjpg?first_length=16777217");
  EXPECT_THROW(NextPart(), EIPCamera);
}

TEST_F(IpcStreamTest, ConnectionLostMidPictureRaises) {
  OpenHttp("/video.mjpg?close_mid=1");
  // A closed connection surfaces as the base EKvException rather than as a part result.
  EXPECT_THROW(NextPart(), EKvException);
}

TEST_F(IpcStreamTest, CatchesUpToTheNewestWaitingPart) {
  for (const char* chunked : {"1", "0"}) {
    SCOPED_TRACE(chunked);
    // interval_ms=0 and count=20 make the peer send 20 parts at once. WaitForParts lets all of
    // them leave the peer before the read, so catching up must reach part 20. This runs both
    // chunked and unchunked.
    OpenHttp(std::string("/video.mjpg?interval_ms=0&count=20&chunk=3000&chunked=") + chunked);
    WaitForParts(20);
    TNewestPicture newest;
    // TNewestPicture calls this with its own body and only_waiting flag; the lambda only forwards
    // them to ReadMultipartPart.
    const auto read_one = [&](TGlobalMemoryStream& body, bool only_waiting) {
      return ReadMultipartPart(reader_, body, only_waiting, {});
    };
    ASSERT_EQ(newest.Read(reader_, read_one), TIpcPartResult::kPicture);
    // Part 20 as the newest shows that all earlier waiting parts were passed over.
    EXPECT_EQ(BodyNumber(newest.Newest()), 20);
    client_.Disconnect();
  }
}

TEST_F(IpcStreamTest, FramedPicturesAndTheirLimits) {
  OpenFrames40({"--interval-ms", "20"});
  ASSERT_EQ(NextFrame(), TIpcPartResult::kPicture);
  EXPECT_EQ(BodyNumber(body_), 1);
  ASSERT_EQ(NextFrame(), TIpcPartResult::kPicture);
  EXPECT_EQ(BodyNumber(body_), 2);
  client_.Disconnect();
  // Pad 1048575 equals 0xFFFFF, the largest length FramedPictureLength accepts, and the whole body
  // must arrive.
  OpenFrames40({"--pad", "1048575"});
  ASSERT_EQ(NextFrame(), TIpcPartResult::kPicture);
  EXPECT_EQ(body_.Size(), 0xFFFFF);
  EXPECT_EQ(BodyNumber(body_), 1);
  client_.Disconnect();
  // Both declared lengths are outside 1 to 0xFFFFF, so the first frame throws.
  for (const char* declared : {"0x100000", "0"}) {
    OpenFrames40({"--first-declared", declared});
    EXPECT_THROW(NextFrame(), EIPCamera) << declared;
    client_.Disconnect();
  }
}

TEST_F(IpcStreamTest, FramedStreamCatchesUpToo) {
  // The same catch-up as the multipart test, with ReadFramedPicture as the per-picture reader.
  OpenFrames40({"--interval-ms", "0", "--count", "20"});
  WaitForParts(20);
  TNewestPicture newest;
  ASSERT_EQ(newest.Read(reader_,
                        [&](TGlobalMemoryStream& body, bool only_waiting) {
                          return ReadFramedPicture(reader_, body, only_waiting);
                        }),
            TIpcPartResult::kPicture);
  EXPECT_EQ(BodyNumber(newest.Newest()), 20);
}

TEST_F(IpcStreamTest, AbortEndsAWaitForLinesAndAStalledBody) {
  OpenHttp("/video.mjpg?count=1&stall_mid=2");
  ASSERT_EQ(NextPart(), TIpcPartResult::kPicture);
  // After part 1 the next read waits for the following part. An abort 300 ms in must end it with
  // kAborted within 1000 ms.
  EXPECT_LT(AbortedAfter(milliseconds(300), true,
                         [&] { EXPECT_EQ(NextPart(), TIpcPartResult::kAborted); }),
            milliseconds(1000))
      << "waiting for the next part's lines";
  client_.Disconnect();
  // abort_ stays set after AbortedAfter, so it is cleared; otherwise the next read would still see
  // it set.
  abort_ = false;
  OpenHttp("/video.mjpg?stall_mid=1");
  EXPECT_LT(AbortedAfter(milliseconds(300), true,
                         [&] { EXPECT_EQ(NextPart(), TIpcPartResult::kAborted); }),
            milliseconds(1000))
      << "in the stalled body";
  // An aborted read keeps in body_ the bytes of the stalled body that already arrived.
  EXPECT_GT(body_.Size(), 0) << "what came is kept";
}

TEST_F(IpcStreamTest, AbortWithoutTheConnectionsCancelEndsWithinASlice) {
  OpenFrames40({"--stall-mid", "1"});
  // Without CancelRead the reader can only see abort_ between its read slices, so the bound is one
  // kReadSliceMs slice plus 500 ms.
  EXPECT_LT(AbortedAfter(milliseconds(100), false,
                         [&] { EXPECT_EQ(NextFrame(), TIpcPartResult::kAborted); }),
            milliseconds(kReadSliceMs + 500));
}

}  // namespace
}  // namespace lkp
