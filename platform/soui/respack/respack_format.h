// The layout of a resource pack, shared by the packer and the reader:
//   8 bytes magic "QXRPACK1", u32 entry count, then per entry: u32 type length, the type
//   (UTF-8, upper-case), u32 name length, the name (UTF-8), u64 offset of the data from the
//   start of the pack, u64 data size; then the data. Integers are little-endian.
#pragma once

namespace SOUI::respack {

inline constexpr char kMagic[8] = {'Q', 'X', 'R', 'P', 'A', 'C', 'K', '1'};

}  // namespace SOUI::respack
