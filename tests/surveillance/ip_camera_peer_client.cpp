/*
 * Queries and steers the camera test peer over its control port. Each request opens a new TCP
 * connection, writes one command line and returns all the data read back. The replies are parsed
 * in one of two ways: as the length-framed connection log or as number pairs. A switch command
 * counts as taken only if the reply is exactly "ok\n"; any other reply throws an Exception.
 * PicturePeerNumber decodes a peer picture and reads a 16-bit number from the stripes along its
 * middle row.
 */
#include "surveillance/ip_camera_peer_client.h"

#include <charconv>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>

#include "base/kv_tcp_client.h"
#include "platform/bitmap.h"
#include "platform/exceptions.h"
#include "platform/jpeg_codec.h"

namespace lkp::test {

namespace {

// One bit per vertical stripe, with 16 stripes across the picture's width.
constexpr int kStripes = 16;
constexpr auto kLogWait = std::chrono::seconds(10);

std::string AskPeer(int port, const std::string& command) {
  TKvTCPClient client;
  client.SetHost("127.0.0.1");
  client.SetPort(port);
  client.Connect();
  client.WriteLn(command);
  return client.AllData();
}

// Not std::to_string: under a Czech locale it writes a decimal comma the peer cannot read.
std::string SecondsText(double seconds) {
  char text[32];
  // to_chars writes the shortest text that reads back exactly, always with a point, e.g. 0.5 gives
  // "0.5" and 2 gives "2".
  const auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
  return std::string(text, end);
}

// The log is a series of "index count" header lines, each followed by count raw bytes. For
// example, "0 3\nabc1 2\nxy" yields {"abc", "xy"}: the next header starts at line_end + 1 + count.
std::vector<std::string> ParseLog(const std::string& log) {
  std::vector<std::string> connections;
  size_t position = 0;
  while (position < log.size()) {
    const size_t line_end = log.find('\n', position);
    std::istringstream header(log.substr(position, line_end - position));
    size_t index = 0;
    size_t count = 0;
    header >> index >> count;
    connections.push_back(log.substr(line_end + 1, count));
    position = line_end + 1 + count;
  }
  return connections;
}

}  // namespace

std::vector<std::string> PeerConnectionLog(int port, size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + kLogWait;
  for (;;) {
    std::vector<std::string> connections = ParseLog(AskPeer(port, "#log"));
    // At the deadline it returns what it has even if that is short of expected, so callers must
    // check the size.
    if (connections.size() >= expected || std::chrono::steady_clock::now() > deadline) {
      return connections;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::pair<int, int64_t>> PeerParts(int port) {
  std::istringstream lines(AskPeer(port, "#parts"));
  std::vector<std::pair<int, int64_t>> parts;
  int number = 0;
  int64_t sent_ns = 0;
  while (lines >> number >> sent_ns) parts.emplace_back(number, sent_ns);
  return parts;
}

void SetPeerPicturesCorrupt(int port, bool corrupt) {
  if (AskPeer(port, corrupt ? "#corrupt 1" : "#corrupt 0") != "ok\n")
    throw Exception("The camera peer did not take the corrupt switch");
}

void SetPeerUnavailable(int port, double seconds) {
  if (AskPeer(port, "#unavailable " + SecondsText(seconds)) != "ok\n")
    throw Exception("The camera peer did not take the reboot");
}

void SetPeerFault(int port, const std::string& kind, double seconds) {
  if (AskPeer(port, "#fault " + kind + " " + SecondsText(seconds)) != "ok\n")
    throw Exception("The camera peer did not take the fault " + kind);
}

int PicturePeerNumber(std::span<const uint8_t> jpeg) {
  TBitmap bitmap;
  try {
    TJpegDecoder().Decode(jpeg, bitmap);
  } catch (const EJPEG&) {
    return -1;
  }
  // Worked: a 160-pixel-wide picture has 10-pixel stripes, and bit b is sampled at x = b*10 + 5.
  const int stripe = bitmap.Width() / kStripes;
  int number = 0;
  for (int bit = 0; bit < kStripes; ++bit) {
    // Each pixel takes three bytes, and the sample comes from the centre of its stripe on the
    // middle row.
    const uint8_t* pixel = bitmap.ScanLine(bitmap.Height() / 2) + (bit * stripe + stripe / 2) * 3;
    // Index 2 is the red byte, and red above 128 sets the bit. For example, red stripes 0 and 2
    // give 1 | 4 = 5.
    if (pixel[2] > 128) number |= 1 << bit;  // BGR
  }
  return number;
}

}  // namespace lkp::test
