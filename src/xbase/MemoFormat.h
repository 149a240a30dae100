#pragma once
// On-disk layout of a FoxPro memo file (.FPT). Integers are big-endian.
//
//   offset  size  header (512 bytes)
//   0       4     next free block: where the next new memo goes
//   4       2     unused
//   6       2     block size in bytes
//   8       504   unused (zero)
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
constexpr size_t kBlockHeaderSize = 8;
constexpr uint32_t kTypeText = 1;
constexpr uint32_t kDefaultBlockSize = 64;

}  // namespace xbase::fpt
