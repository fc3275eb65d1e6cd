// Feeds arbitrary bytes to the readers of IP camera answers: the header block, the content-type
// and status rules and where a whole answer ends, the chunk framing (whole and in two pieces),
// part length lines, a 40-byte frame header, and a multipart stream read over a real connection
// as a grab reads it (parts with and without length lines, catching up to the newest). Broken
// data may raise EIPCamera or the connection's errors, nothing else, and no read outlives the
// bytes sent.
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <thread>

#include "base/global_memory_stream.h"
#include "base/kv_buffer.h"
#include "base/kv_exceptions.h"
#include "base/kv_tcp_connection.h"
#include "platform/plain_text.h"
#include "platform/sockets.h"
#include "surveillance/vs_ipcam_chunks.h"
#include "surveillance/vs_ipcam_headers.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_parts.h"
#include "surveillance/vs_ipcam_reader.h"

namespace {

void ReadAnswer(std::string_view answer) {
  lkp::TIpcHeaderList headers;
  const std::string_view body = answer.substr(lkp::SplitIpcAnswer(answer, headers));
  headers.ContentTypeIs("image/jpeg");
  headers.ErrorStatus();
  headers.LogTexts();
  for (int i = 0; i < headers.Count(); ++i) {
    lkp::ParsePartLengthLine(lkp::LowerCase(lkp::TrimBlanks(headers[i])));
  }
  if (headers.Chunked()) lkp::DecodeChunkedBody(body);
  if (const auto end = lkp::FindIpcAnswerEnd(answer); end.length && *end.length > answer.size()) {
    __builtin_trap();
  }
}

void DecodeInTwoPieces(std::string_view framed) {
  const size_t split = framed.empty() ? 0 : static_cast<uint8_t>(framed[0]) % framed.size();
  lkp::TIpcChunkDecoder decoder;
  lkp::TKvBuffer input;
  lkp::TKvBuffer output;
  input.Append(framed.data(), split);
  decoder.Decode(input, output);
  input.Append(framed.data() + split, framed.size() - split);
  decoder.Decode(input, output);
}

// The bytes as the body of a multipart answer on a connection that closes after them: grabs
// read parts until the close ends them.
void ReadStream(std::string_view stream) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
  lkp::TSocketHandle camera(ends[1]);
  lkp::TKvTCPConnection connection;
  connection.AdoptSocket(lkp::TSocketHandle(ends[0]));
  std::thread sender([&camera, stream] {
    for (size_t sent = 0; sent < stream.size();) {
      const long count = lkp::SendSome(camera.Handle(), stream.data() + sent, stream.size() - sent);
      if (count <= 0) break;
      sent += static_cast<size_t>(count);
    }
    shutdown(camera.Handle(), SHUT_WR);
  });
  lkp::TIpcAnswerReader reader(connection, [] { return false; });
  reader.SetChunked(!stream.empty() && stream[0] == '1');
  lkp::TNewestPicture pictures;
  try {
    for (;;) {
      pictures.Read(reader, [&](lkp::TGlobalMemoryStream& body, bool only_waiting) {
        return lkp::ReadMultipartPart(reader, body, only_waiting, {});
      });
    }
  } catch (const lkp::EIPCamera&) {
  } catch (const lkp::EKvException&) {
  }
  sender.join();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    ReadAnswer(bytes);
  } catch (const lkp::EIPCamera&) {
  }
  try {
    DecodeInTwoPieces(bytes);
  } catch (const lkp::EIPCamera&) {
  }
  if (size >= 40) {
    try {
      lkp::FramedPictureLength(data);
    } catch (const lkp::EIPCamera&) {
    }
  }
  ReadStream(bytes);
  return 0;
}
