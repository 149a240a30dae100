#pragma once
// On-disk layout of a FoxPro 2.x compound compact index (.CDX).
//
// The file is a sequence of 512-byte pages. Numbers are little-endian unless
// said otherwise; a page pointer is the byte offset of the page in the file,
// 0xFFFFFFFF (kNoPage) meaning "none".
//
//   offset 0      tag-directory header (1024 bytes: header page + expression pool)
//   offset 1024   tag-directory root page (a compact B-tree whose keys are the
//                 tag names, 10 bytes blank padded, and whose record numbers are
//                 the file offsets of the tag headers)
//   ...           per tag: a 1024-byte tag header, then that tag's B-tree pages,
//                 in any order and interleaved with other tags' pages
//
// Header (tag directory and every tag alike):
//
//   0   u32  root page                    12  u16  key length
//   4   u32  free page list (kNoPage)     14  u8   options (kOpt*)
//   8   u32  version (change counter)     15  u8   signature (1)
//   16..23   used by other engines for fields of their own (a header length
//            and page length, a signature); we leave them as we find them and
//            write zeros in a new file, as FoxPro does
//   24..501  reserved, zero, except, in the tag-directory header only:
//   256 u32  changes-in-progress mark, see below
//   260 u32  kStampMagic when 264 holds a stamp
//   264 u32  the stamp shared with the table (DbfFormat.h)
//   268 u32  kTableMagic when 272..299 hold the table as our close left
//            it (TableFingerprint.h), written with the stamp:
//   272 u64  the table's size in bytes
//   280 i64  its modification time: seconds since 1970
//   288 u32  and nanoseconds
//   292 u32  its header's record count
//   296 u8*3 its header's date of last update; 299 zero
//   300 u32  kMadeMagic: the file was made by this engine (a new index, or
//            a rebuild's file beside the index), so that a rebuild's file
//            left behind by a program that stopped is told from a file of
//            someone else's of the same name
//   502 u16  order: 0 ascending, 1 descending
//   504 u16  offset of the FOR expression in the pool (key length + 1 as we
//            write it: the FOR follows the key and its zero)
//   506 u16  FOR expression length with its zero (1 when there is none)
//   508 u16  offset of the key expression in the pool (0 as we write it)
//   510 u16  key expression length with its zero
//   512..1023 expression pool: key expression, 0, FOR expression, 0
//
//   Before this layout we wrote the total of both lengths at 504 and zero at
//   508; such a header is recognised (504 = key length + FOR length, 508 = 0)
//   and read with the FOR right after the key.
//
// The changes-in-progress mark. Bytes 256..259 of the tag-directory header
// hold kMarkBusy, exactly, from before the first page of a batch of changes
// reaches the file until every page of the batch is on the disk; any other
// value (zero, or whatever another engine keeps there) means "not marked".
// Why there: the 466 bytes at 36..501 are reserved and left zero by FoxPro,
// the engines we exchange files with use the start of the header (16..23)
// and the words just before 502 for their own fields, so the middle of the
// run is the place least likely to be written by anyone else; and a four-byte
// word inside the first 512-byte sector is written to the disk whole. A file
// written before this layout carries the same magic at 16..19; that old mark
// is still honoured when found (it is never written any more).
//
// Interior page (attributes without kAttrLeaf):
//
//   0  u16 attributes   2 u16 entry count   4 u32 left sibling   8 u32 right sibling
//   12 entries, each: key (key length bytes, unpacked) | record number (u32
//      BIG-endian) | child page (u32 BIG-endian). An entry's key and record
//      number are those of the largest entry under its child.
//
// Leaf page (attributes with kAttrLeaf):
//
//   0  u16 attributes   2 u16 entry count   4 u32 left sibling   8 u32 right sibling
//   12 u16 free bytes in the entry area
//   14 u32 record number mask        18 u8 duplicate count mask
//   19 u8  trailing count mask       20 u8 record number bits
//   21 u8  duplicate count bits      22 u8 trailing count bits
//   23 u8  bytes per entry
//   24 entry area (488 bytes): packed entries grow forward from 24, key bytes
//      grow backward from the end of the page (first entry's bytes last).
//
//   A packed entry is a little-endian integer of "bytes per entry" bytes:
//     bits [0, R)        record number
//     bits [R, R+D)      duplicate count: leading bytes shared with the previous
//                        key of the page (0 for the first entry)
//     bits [R+D, R+D+T)  trailing count: trailing blanks dropped from the key
//   and the key contributes key length - duplicate - trailing bytes.
//
//   We never let a duplicate count reach into the previous key's dropped
//   trailing blanks (some readers rebuild those as zeros, not blanks).
//
// Free page: bytes 0..3 hold the next free page (kNoPage ends the list), the
// rest is zero. The list head lives in the tag-directory header.

#include <cstddef>
#include <cstdint>

#include "xbase/ByteOrder.h"

namespace xbase::cdx {

inline constexpr uint32_t kPageSize = 512;
inline constexpr uint32_t kHeaderSize = 1024;  // header page + expression pool
inline constexpr uint32_t kNoPage = 0xFFFFFFFFu;
inline constexpr int kTagNameLength = 10;
inline constexpr int kMaxKeyLength = 240;

// Header fields.
inline constexpr size_t kHdrRoot = 0;
inline constexpr size_t kHdrFreeList = 4;
inline constexpr size_t kHdrVersion = 8;
inline constexpr size_t kHdrKeyLength = 12;
inline constexpr size_t kHdrOptions = 14;
inline constexpr size_t kHdrSignature = 15;
inline constexpr size_t kHdrMark = 256;
inline constexpr size_t kHdrOldMark = 16;  // where files written before the move carry it
inline constexpr size_t kHdrStampMagic = 260;
inline constexpr size_t kHdrStamp = 264;
inline constexpr size_t kHdrTableMagic = 268;
inline constexpr size_t kHdrTableSize = 272;
inline constexpr size_t kHdrTableSeconds = 280;
inline constexpr size_t kHdrTableNanoseconds = 288;
inline constexpr size_t kHdrTableRecords = 292;
inline constexpr size_t kHdrTableDate = 296;
inline constexpr size_t kHdrTableEnd = 300;
inline constexpr size_t kHdrMadeMagic = 300;
inline constexpr size_t kHdrOrder = 502;
inline constexpr size_t kHdrForExprOffset = 504;
inline constexpr size_t kHdrForExprLength = 506;
inline constexpr size_t kHdrKeyExprOffset = 508;
inline constexpr size_t kHdrKeyExprLength = 510;
inline constexpr size_t kHdrExprPool = 512;
inline constexpr size_t kExprPoolSize = 512;

inline constexpr uint8_t kSignature = 1;
inline constexpr uint32_t kMarkBusy = 0x59535542u;    // the bytes "BUSY" on disk
inline constexpr uint32_t kStampMagic = 0x504D5453u;  // the bytes "STMP" on disk
inline constexpr uint32_t kTableMagic = 0x4C425444u;  // the bytes "DTBL" on disk
inline constexpr uint32_t kMadeMagic = 0x45444D58u;   // the bytes "XMDE" on disk

// Index options.
inline constexpr uint8_t kOptUnique = 0x01;
inline constexpr uint8_t kOptFor = 0x08;
inline constexpr uint8_t kOptCompact = 0x20;
inline constexpr uint8_t kOptCompound = 0x40;
inline constexpr uint8_t kOptDirectory = 0x80;  // set on the tag-directory header

// Page fields common to both kinds.
inline constexpr size_t kNodeAttributes = 0;
inline constexpr size_t kNodeCount = 2;
inline constexpr size_t kNodeLeft = 4;
inline constexpr size_t kNodeRight = 8;

inline constexpr uint16_t kAttrRoot = 1;
inline constexpr uint16_t kAttrLeaf = 2;

// Interior page.
inline constexpr size_t kInteriorEntries = 12;
inline constexpr int kInteriorSpace = 500;

// Leaf page.
inline constexpr size_t kLeafFreeSpace = 12;
inline constexpr size_t kLeafRecnoMask = 14;
inline constexpr size_t kLeafDupMask = 18;
inline constexpr size_t kLeafTrailMask = 19;
inline constexpr size_t kLeafRecnoBits = 20;
inline constexpr size_t kLeafDupBits = 21;
inline constexpr size_t kLeafTrailBits = 22;
inline constexpr size_t kLeafEntryBytes = 23;
inline constexpr size_t kLeafEntries = 24;
inline constexpr int kLeafSpace = 488;

// Deepest tree we accept; deeper means a loop in the pages.
inline constexpr int kMaxDepth = 64;

// Bits needed to store values 0..v.
inline int bitsFor(uint32_t v) {
    int n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The entry packing a leaf uses for a given key length and largest record
// number: duplicate and trailing counts get the bits for 0..keyLength, the
// record number whatever is left of the whole bytes (at most 32 bits).
struct LeafPacking {
    int recnoBits = 0;
    int countBits = 0;  // duplicate and trailing alike
    int entryBytes = 0;
};
inline LeafPacking leafPackingFor(int keyLength, uint32_t maxRecno) {
    LeafPacking p;
    p.countBits = bitsFor(uint32_t(keyLength));
    int need = bitsFor(maxRecno);
    if (need < 1) need = 1;
    p.entryBytes = (need + 2 * p.countBits + 7) / 8;
    p.recnoBits = p.entryBytes * 8 - 2 * p.countBits;
    if (p.recnoBits > 32) p.recnoBits = 32;
    return p;
}

inline uint32_t maskOf(int bits) {
    return bits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << bits) - 1;
}

// Writes the leaf header's masks and bit widths for `p`.
inline void putLeafPacking(uint8_t* page, const LeafPacking& p) {
    PutLE32(page + kLeafRecnoMask, maskOf(p.recnoBits));
    page[kLeafDupMask] = uint8_t(maskOf(p.countBits));
    page[kLeafTrailMask] = uint8_t(maskOf(p.countBits));
    page[kLeafRecnoBits] = uint8_t(p.recnoBits);
    page[kLeafDupBits] = uint8_t(p.countBits);
    page[kLeafTrailBits] = uint8_t(p.countBits);
    page[kLeafEntryBytes] = uint8_t(p.entryBytes);
}

}  // namespace xbase::cdx
