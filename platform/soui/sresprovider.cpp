/*
 * Serves resources by a key of upper-cased type and name, either from a packed blob in memory or
 * from a folder tree. The pack parser reads a magic header and an entry count, then, for each
 * entry, two length-prefixed strings and a 64-bit offset and length. It fills a local map and
 * stores it only once every entry has passed its bounds checks, and lookups copy bytes straight
 * out of the blob. The built-in provider hands the bounds of the linked-in pack to that parser,
 * while the folder provider maps each type sub-folder's files by stem and reads a file only when
 * it is asked for.
 */
#include "platform/soui/sresprovider.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/soui/respack/respack_format.h"
#include "platform/soui/sxml.h"

// The program's own pack, when the program links one in (resources/CMakeLists.txt).
extern "C" {
// Weak declarations: when no pack is linked in, these addresses are null instead of failing the
// link, and SResProviderPE::Init tests for that.
__attribute__((weak)) extern const unsigned char qx_program_uires_begin[];
__attribute__((weak)) extern const unsigned char qx_program_uires_end[];
}

namespace SOUI {

// Upper-cased copies make every lookup ignore case: ("layout", "xml_mainwnd") and ("LAYOUT",
// "XML_MAINWND") give the same key.
static std::pair<SStringW, SStringW> Key(const SStringW& type, const SStringW& name) {
  return {SStringW(type).MakeUpper(), SStringW(name).MakeUpper()};
}

// "LAYOUT:XML_MAINWND" has its colon at 6, giving "LAYOUT" and "XML_MAINWND"; "a:b:c" gives "a"
// and "b:c"; ":x" gives an empty type.
bool SplitResId(const SStringW& id, SStringW& type, SStringW& name) {
  const int colon = id.Find(L':');
  if (colon < 0) return false;
  type = id.Left(colon);
  name = id.Mid(colon + 1);
  return true;
}

namespace {

// Reads the pack's little-endian fields with bounds checks.
class PackReader {
 public:
  PackReader(const char* data, size_t size) : p_(data), end_(data + size) {}
  bool Bytes(const char*& out, size_t n) {
    // Comparing the bytes left against n, rather than forming p_ + n, keeps the check correct for
    // any n, even a huge length read from the blob.
    if (static_cast<size_t>(end_ - p_) < n) return false;
    out = p_;
    p_ += n;
    return true;
  }
  template <class T>
  bool Int(T& out) {
    const char* b = nullptr;
    if (!Bytes(b, sizeof(T))) return false;
    out = 0;
    // Byte i is shifted left by 8*i, so the bytes 01 02 00 00 read as 0x0201 = 513.
    for (size_t i = 0; i < sizeof(T); ++i) out |= static_cast<T>(static_cast<unsigned char>(b[i])) << (8 * i);
    return true;
  }
  bool Text(SStringW& out) {
    std::uint32_t n = 0;
    const char* b = nullptr;
    // A text field is a 32-bit byte count followed by that many bytes, converted with XmlToW; a
    // count that runs past the end fails.
    if (!Int(n) || !Bytes(b, n)) return false;
    out = XmlToW(std::string(b, n).c_str());
    return true;
  }

 private:
  const char* p_;
  const char* end_;
};

}  // namespace

bool SResProviderPack::Init(const void* data, size_t size) {
  // Cleared first, so that every early false leaves the provider empty.
  entries_.clear();
  const char* base = static_cast<const char*>(data);
  if (!base) return false;
  PackReader r(base, size);
  const char* magic = nullptr;
  std::uint32_t count = 0;
  if (!r.Bytes(magic, sizeof respack::kMagic) || std::memcmp(magic, respack::kMagic, sizeof respack::kMagic) != 0 ||
      !r.Int(count))
    return false;
  // A partly parsed table never becomes visible; entries_ gets the new table only after the whole
  // loop succeeds.
  decltype(entries_) entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    SStringW type, name;
    std::uint64_t offset = 0, length = 0;
    if (!r.Text(type) || !r.Text(name) || !r.Int(offset) || !r.Int(length)) return false;
    // Testing offset > size first keeps size - offset from wrapping. For example, with size 100,
    // offset 90 and length 20, the length is over the 10 bytes left and is rejected.
    if (offset > size || length > size - offset) return false;
    // The entry stores a pointer into the blob, not a copy. If a key appears twice, the later
    // entry wins.
    entries[Key(type, name)] = {base + offset, static_cast<size_t>(length)};
  }
  entries_ = std::move(entries);
  return true;
}

bool SResProviderPack::HasResource(const SStringW& type, const SStringW& name) const {
  return entries_.count(Key(type, name)) > 0;
}

bool SResProviderPack::GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) const {
  const auto it = entries_.find(Key(type, name));
  if (it == entries_.end()) return false;
  out.assign(it->second.first, it->second.second);
  return true;
}

bool SResProviderPE::Init(HINSTANCE) {
  // Both weak symbols must resolve, or no pack was linked in.
  if (!qx_program_uires_begin || !qx_program_uires_end) return false;
  return SResProviderPack::Init(qx_program_uires_begin,
                                static_cast<size_t>(qx_program_uires_end - qx_program_uires_begin));
}

bool SResProviderFiles::Init(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  files_.clear();
  // The same error code is passed to every directory iterator, and the result is whether it holds
  // an error once the last iterator has run; a missing folder iterates nothing and returns false.
  std::error_code ec;
  for (const auto& typeDir : fs::directory_iterator(folder, ec)) {
    if (!typeDir.is_directory()) continue;
    const SStringW type = XmlToW(typeDir.path().filename().string().c_str());
    for (const auto& file : fs::directory_iterator(typeDir.path(), ec))
      if (file.is_regular_file())
        files_[Key(type, XmlToW(file.path().stem().string().c_str()))] = file.path();
  }
  return !ec;
}

bool SResProviderFiles::HasResource(const SStringW& type, const SStringW& name) const {
  return files_.count(Key(type, name)) > 0;
}

bool SResProviderFiles::GetRawBuffer(const SStringW& type, const SStringW& name, std::string& out) const {
  const auto it = files_.find(Key(type, name));
  if (it == files_.end()) return false;
  // The file is read fresh on every call, so one removed since Init gives false.
  std::ifstream in(it->second, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace SOUI
