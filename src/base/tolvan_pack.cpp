#include "base/tolvan_pack.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/exceptions.h"
#include "platform/little_endian.h"

namespace lkp {

namespace {

// The trial codes two pieces, so sources shorter than three pieces go to LZH untried.
constexpr int64_t kMinTrialSize = 3 * kPackPieceSize;

// The stored form of a coded block has the two halves of every byte exchanged.
void SwapNibbles(uint8_t* bytes, int count) {
  for (int i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(bytes[i] << 4 | bytes[i] >> 4);
}

int64_t CheckedPosition(TStream& stream) {
  const int64_t position = stream.Position();
  if (position < 0) RaisePackError(kPackReadError);
  return position;
}

void CheckedSeek(TStream& stream, int64_t position) {
  if (stream.Seek(position, TSeekOrigin::soBeginning) != position) RaisePackError(kPackReadError);
}

int64_t PieceStart(int64_t offset) {
  return offset / kPackPieceSize * kPackPieceSize;
}

}  // namespace

int64_t TLZPacker::PackStream(TStream& source, TStream& dest) {
  const int64_t start = CheckedPosition(source);
  CheckedPosition(dest);
  // The header counts the bytes actually packed, so a source need not stand at its start.
  const int64_t size = std::max<int64_t>(source.Size() - start, 0);
  if (size > UINT32_MAX) throw Exception("Stream too large to pack (over 4 GiB)");
  const uint8_t method = mode_ == kModeTrial ? ChooseByTrial(source, size) : mode_;

  TPieceWriter output(dest, on_progress_);
  uint8_t header[kPackedHeaderSize];
  StoreLittleEndian<uint32_t>(header, method == kModeLZRW1 ? kLZRMagic : kLZHMagic);
  StoreLittleEndian<uint32_t>(header + 4, static_cast<uint32_t>(size));
  output.Write(header, kPackedHeaderSize);

  int64_t bytes_read;
  if (method == kModeLZRW1) {
    bytes_read = PackLZRW1(source, output);
  } else {
    TPieceReader input(source);
    bytes_read = lzh_.Encode(input, output);
    output.Flush();
  }
  // A source that delivers other than its size would give a stream that cannot be unpacked.
  if (bytes_read != size) RaisePackError(kPackReadError);
  return output.BytesWritten();
}

uint8_t TLZPacker::ChooseByTrial(TStream& source, int64_t size) {
  if (size < kMinTrialSize) return kModeLZH;
  const int64_t start = CheckedPosition(source);
  std::vector<uint8_t> piece(kPackPieceSize);
  std::vector<uint8_t> coded(TLZR::kCodedBufferSize);
  int64_t read = 0;
  int64_t coded_length = 0;
  for (const int64_t offset : {PieceStart(size / 3), PieceStart(2 * size / 3)}) {
    CheckedSeek(source, start + offset);
    const int64_t n = ReadUpTo(source, piece.data(), kPackPieceSize);
    read += n;
    coded_length += lzr_.Compress(piece.data(), coded.data(), static_cast<int>(n));
  }
  CheckedSeek(source, start);
  return threshold_ * read / 100 > coded_length ? kModeLZRW1 : kModeLZH;
}

int64_t TLZPacker::PackLZRW1(TStream& source, TPieceWriter& output) {
  std::vector<uint8_t> piece(kPackPieceSize);
  // The coded length's two bytes go in front of the coded block.
  std::vector<uint8_t> block(2 + TLZR::kCodedBufferSize);
  int64_t bytes_read = 0;
  int64_t n;
  do {
    n = ReadUpTo(source, piece.data(), kPackPieceSize);
    bytes_read += n;
    const int coded = lzr_.Compress(piece.data(), block.data() + 2, static_cast<int>(n));
    StoreLittleEndian(block.data(), static_cast<uint16_t>(coded));
    SwapNibbles(block.data() + 2, coded);
    output.Write(block.data(), 2 + coded);
  } while (n == kPackPieceSize);
  return bytes_read;
}

int64_t TLZPacker::UnpackStream(TStream& source, TStream& dest) {
  CheckedPosition(source);
  CheckedPosition(dest);
  uint8_t header[kPackedHeaderSize];
  ReadExactly(source, header, 4);
  const uint32_t magic = LoadLittleEndian<uint32_t>(header);
  if (magic != kLZRMagic && magic != kLZHMagic) RaisePackError(kPackHeaderError);
  ReadExactly(source, header + 4, 4);
  const uint32_t size = LoadLittleEndian<uint32_t>(header + 4);

  TPieceWriter output(dest, on_progress_);
  if (magic == kLZRMagic) {
    UnpackLZRW1(source, size, output);
  } else {
    TPieceReader input(source);
    lzh_.Decode(size, input, output);
    output.Flush();
    input.GiveBackUnread();
  }
  if (output.BytesWritten() != size) RaisePackError(kPackSizeError);
  return output.BytesWritten();
}

void TLZPacker::UnpackLZRW1(TStream& source, uint32_t size, TPieceWriter& output) {
  std::vector<uint8_t> coded(TLZR::kMaxCodedLength);
  std::vector<uint8_t> piece(kPackPieceSize);
  int decoded;
  do {
    uint8_t length_bytes[2];
    ReadExactly(source, length_bytes, 2);
    const int length = LoadLittleEndian<uint16_t>(length_bytes);
    if (length > TLZR::kMaxCodedLength) RaisePackError(kPackReadError);
    ReadExactly(source, coded.data(), length);
    SwapNibbles(coded.data(), length);
    const std::optional<int> result = lzr_.Decompress(coded.data(), piece.data(), length);
    if (!result) RaisePackError(kPackReadError);
    decoded = *result;
    // Blocks beyond the recorded size are not written out, so a corrupt stream cannot flood Dest.
    if (output.BytesWritten() + decoded > size) RaisePackError(kPackSizeError);
    output.Write(piece.data(), decoded);
  } while (decoded == kPackPieceSize);
}

}  // namespace lkp
