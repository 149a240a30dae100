#pragma once
// On-disk layout of a FoxPro memo file (.FPT). Integers are big-endian.
//
//   offset  size  header (512 bytes)
//   0       4     next free block: where the next new memo goes
//   4       2     unused
//   6       2     block size in bytes
//   8       504   unused (zero), but for the tie our close writes:
//   256     4     kTieMagic when 260..271 hold the tie
//   260     4     the table's stamp (DbfFormat.h) that our close left this
//                 file with: the table it belongs to
//   264     4     the table's stamp before that close (a close stopped
//                 between the two files leaves the table with it); 0: none
//   268     4     notes starting below this block were found not to be
//                 this table's for sure (the file was put back from another
//                 state of the table): they are not served as its; 0: none
//   Other programs leave the unused bytes as they are.
//
//   block n starts at n * block size; the header fills the first blocks.
//   A memo takes whole consecutive blocks, starting with:
//   0       4     type: 1 text (0 picture)
//   4       4     length of the text in bytes
//   8       ...   the text; the rest of its last block is unused.
//
// The table's memo field holds the number of the memo's first block.

#include <cstddef>
#include <cstdint>

#include "xbase/ByteOrder.h"

namespace xbase::fpt {

constexpr size_t kHeaderSize = 512;
constexpr size_t kNextFreeOffset = 0;
constexpr size_t kBlockSizeOffset = 6;
constexpr size_t kTieMagicOffset = 256;
constexpr size_t kTieStampOffset = 260;
constexpr size_t kTiePreviousOffset = 264;
constexpr size_t kTieDoubtedBelowOffset = 268;
constexpr size_t kTieEnd = 272;
constexpr uint32_t kTieMagic = 0x54494544u;  // the bytes "TIED" on disk
constexpr size_t kBlockHeaderSize = 8;
constexpr uint32_t kTypePicture = 0;
constexpr uint32_t kTypeText = 1;
constexpr uint32_t kDefaultBlockSize = 64;

}  // namespace xbase::fpt
