/*
 * Reads the packed stream of an update package. DeclaredProgramSize peeks at the unpacked size
 * declared in the packed header, then puts the position back. UnpackUpdatePackage runs the packer
 * through a read-counting wrapper, so the caller hears how many packed bytes each read consumed.
 * The caller can use this to show progress and to refuse a package before unpacking it.
 */
#include "updater/upd_package.h"

#include "base/packed_stream.h"
#include "base/tolvan_pack.h"
#include "platform/little_endian.h"

namespace lkp {
namespace {

// Reports every read of the stream it wraps; seeks and sizes pass through.
class TReadCounter : public TStream {
 public:
  TReadCounter(TStream& source, const std::function<void(int64_t)>& on_read)
      : source_(source), on_read_(on_read) {}

  int64_t Read(void* buffer, int64_t count) override {
    const int64_t got = source_.Read(buffer, count);
    if (got > 0 && on_read_) on_read_(got);
    return got;
  }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override { return source_.Seek(offset, origin); }
  int64_t Size() override { return source_.Size(); }

 private:
  TStream& source_;
  // Held by reference. The counter lives only inside UnpackUpdatePackage, whose parameter it
  // refers to.
  const std::function<void(int64_t)>& on_read_;
};

}  // namespace

int64_t DeclaredProgramSize(TStream& package) {
  const int64_t start = package.Position();
  uint8_t header[kPackedHeaderSize];
  package.ReadBuffer(header, sizeof header);
  package.SetPosition(start);
  // The declared size is an unsigned 32-bit little-endian word, so it cannot exceed 4 GiB - 1
  // however the header is damaged.
  return LoadLittleEndian<uint32_t>(header + 4);
}

int64_t UnpackUpdatePackage(TStream& package, TStream& program,
                            const std::function<void(int64_t count)>& on_read) {
  TReadCounter counted(package, on_read);
  TLZPacker packer;
  return packer.UnpackStream(counted, program);
}

}  // namespace lkp
