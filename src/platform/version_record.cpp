/*
 * Finds a version record by parsing the ELF section headers of a file directly. The outer
 * ReadRecord checks the magic, byte order and class, then the template walks the section-name
 * table to the named section and checks the marker at its start. The public functions copy the
 * four 16-bit parts out of the record, or report zeros when none is found.
 */
#include "platform/version_record.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace lkp {
namespace {

constexpr char kSectionName[] = ".lkp_version";
constexpr char kMarker[8] = {'L', 'K', 'P', 'V', 'E', 'R', '0', '1'};
constexpr size_t kRecordSize = sizeof(kMarker) + 4 * sizeof(uint16_t);
// Bounds that keep a damaged or hostile file from making us read a lot.
constexpr uint64_t kMaxSections = 65535;
constexpr uint64_t kMaxNameTable = 1 << 20;

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& name) : fd_(open(name.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat status;
    if (fd_ >= 0 && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) size_ = status.st_size;
  }
  ~ReadOnlyFile() {
    if (fd_ >= 0) close(fd_);
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Exactly `count` bytes at `offset`, or false.
  bool Read(uint64_t offset, void* buffer, uint64_t count) const {
    // The bounds test never adds offset and count, so large values from a header cannot wrap;
    // size_ stays 0 for a file that is not regular or did not open, so any read of one or more
    // bytes fails.
    if (offset > size_ || count > size_ - offset) return false;
    auto* out = static_cast<char*>(buffer);
    while (count > 0) {
      const ssize_t done = pread(fd_, out, count, static_cast<off_t>(offset));
      // A short read goes on from where it stopped; end of file or an error fails the whole read.
      if (done <= 0) return false;
      out += done, offset += done, count -= done;
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// The record's bytes, found by the section headers of a 32- or 64-bit ELF file.
template <typename Header, typename Section>
bool ReadRecord(const ReadOnlyFile& file, std::array<char, kRecordSize>& record) {
  Header header;
  if (!file.Read(0, &header, sizeof(header)) || header.e_shoff == 0 ||
      header.e_shentsize != sizeof(Section)) {
    return false;
  }
  Section first;
  if (!file.Read(header.e_shoff, &first, sizeof(first))) return false;
  // Files with very many sections keep the true count and name-table index in section 0.
  const uint64_t count = header.e_shnum != 0 ? header.e_shnum : first.sh_size;
  const uint64_t names_index = header.e_shstrndx != SHN_XINDEX ? header.e_shstrndx : first.sh_link;
  // The index of the name table must fall inside the sections, else the file is refused.
  if (count == 0 || count > kMaxSections || names_index >= count) return false;
  std::vector<Section> sections(count);
  if (!file.Read(header.e_shoff, sections.data(), count * sizeof(Section))) return false;

  const Section& name_table = sections[names_index];
  if (name_table.sh_size > kMaxNameTable) return false;
  // One extra zero byte ends the buffer, so strcmp stops inside it even when the table's last name
  // has no terminator.
  std::vector<char> names(name_table.sh_size + 1, '\0');
  if (!file.Read(name_table.sh_offset, names.data(), name_table.sh_size)) return false;

  for (const Section& section : sections) {
    // A name offset beyond the table is skipped rather than read.
    if (section.sh_name >= name_table.sh_size ||
        std::strcmp(&names[section.sh_name], kSectionName) != 0) {
      continue;
    }
    // Only the first section with the name decides; SHT_NOBITS has no bytes in the file to read.
    return section.sh_type != SHT_NOBITS && section.sh_size >= kRecordSize &&
           file.Read(section.sh_offset, record.data(), kRecordSize) &&
           std::memcmp(record.data(), kMarker, sizeof(kMarker)) == 0;
  }
  return false;
}

bool ReadRecord(const std::string& file_name, std::array<char, kRecordSize>& record) {
  const ReadOnlyFile file(file_name);
  unsigned char ident[EI_NIDENT];
  if (!file.Read(0, ident, sizeof(ident)) || std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    return false;
  }
  // Headers and parts are read in our own byte order, which is the only one our programs have.
  const unsigned char own_order =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (ident[EI_DATA] != own_order) return false;
  switch (ident[EI_CLASS]) {
    case ELFCLASS64:
      return ReadRecord<Elf64_Ehdr, Elf64_Shdr>(file, record);
    case ELFCLASS32:
      return ReadRecord<Elf32_Ehdr, Elf32_Shdr>(file, record);
    default:
      return false;
  }
}

}  // namespace

bool GetFileVersionParts(const std::string& file_name, int& major_version, int& minor_version,
                         int& release, int& build) {
  std::array<char, kRecordSize> record;
  uint16_t parts[4] = {};
  const bool found = ReadRecord(file_name, record);
  // The parts follow the 8-byte marker and are copied as stored; the byte order was already
  // checked to match the running machine's.
  if (found) std::memcpy(parts, record.data() + sizeof(kMarker), sizeof(parts));
  // When no record is found, the zero-initialised parts give 0 for each.
  major_version = parts[0], minor_version = parts[1], release = parts[2], build = parts[3];
  return found;
}

bool GetOwnVersionParts(int& major_version, int& minor_version, int& release, int& build) {
  return GetFileVersionParts("/proc/self/exe", major_version, minor_version, release, build);
}

bool GetOwnVersionText(std::string* text) {
  // Emptied first so that a failure leaves no earlier text behind.
  if (text != nullptr) text->clear();
  int parts[4];
  if (!GetOwnVersionParts(parts[0], parts[1], parts[2], parts[3])) return false;
  if (text != nullptr) {
    *text = std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." +
            std::to_string(parts[2]) + "." + std::to_string(parts[3]);
  }
  return true;
}

}  // namespace lkp
