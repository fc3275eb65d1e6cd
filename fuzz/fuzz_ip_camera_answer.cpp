// Feeds arbitrary bytes to the readers of IP camera answers: the header block and content-type
// rule, the chunk framing (whole and in two pieces), part length lines and a 40-byte frame header.
// Broken data may raise EIPCamera, nothing else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/kv_buffer.h"
#include "platform/plain_text.h"
#include "surveillance/vs_ipcam_chunks.h"
#include "surveillance/vs_ipcam_headers.h"
#include "surveillance/vs_ipcam_limits.h"
#include "surveillance/vs_ipcam_parts.h"

namespace {

void ReadAnswer(std::string_view answer) {
  lkp::TIpcHeaderList headers;
  const std::string_view body = answer.substr(lkp::SplitIpcAnswer(answer, headers));
  headers.ContentTypeIs("image/jpeg");
  headers.LogTexts();
  for (int i = 0; i < headers.Count(); ++i) {
    lkp::ParsePartLengthLine(lkp::LowerCase(lkp::TrimBlanks(headers[i])));
  }
  if (headers.Chunked()) lkp::DecodeChunkedBody(body);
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
  return 0;
}
