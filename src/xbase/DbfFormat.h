#pragma once
// On-disk layout of a FoxPro 2.x table file (.DBF). Integers are little-endian.
//
//   offset  size  header (32 bytes)
//   0       1     version: 0x03 no memo field, 0xF5 with memo fields (.FPT)
//   1       3     date of last update: year - 1900, month, day
//   4       4     record count
//   8       2     header length: offset of record 1
//   10      2     record length, deletion flag included
//   12      12    reserved (zero)
//   24      4     stamp shared with the structural index (see below); 0: none
//   28      1     table flags: 0x01 a structural .CDX exists
//   29      1     code page mark (0x03: Windows ANSI)
//   30      2     reserved (zero)
//   32      32*n  field descriptors, one per field:
//                   0  11  name, upper case, zero-padded
//                   11  1  type letter: C character, M memo, L logical
//                   12  4  offset of the field in the record
//                   16  1  width
//                   17  1  decimals
//                   18 14  reserved (zero)
//   32+32n  1     0x0D, end of the field descriptors
//   ...           (other writers may leave more bytes before record 1)
//   header length: records, each a deletion flag (' ' or '*') then the fields
//                  back to back; after the last record one 0x1A end-of-file byte.
//
// The stamp. Our close, after a session that changed the table or its index,
// writes one new random number (never 0) into the tag-directory header of the
// index (CdxFormat.h) and then here. An index whose stamp differs from its
// table's was closed with another state of the table (an older copy put back
// beside it): it cannot be trusted. Other programs leave reserved bytes as
// they are, so a table they changed keeps the stamp of our last close.
//
// Field contents: C text padded with blanks; M the memo's block number as
// right-aligned digits in 10 characters, or blanks for no memo; L 'T', 'F',
// '?' or blank (blank and '?' read as false).

#include <cstddef>
#include <cstdint>

#include "xbase/ByteOrder.h"

namespace xbase::dbf {

constexpr size_t kHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;

constexpr size_t kVersionOffset = 0;
constexpr size_t kDateOffset = 1;
constexpr size_t kRecordCountOffset = 4;
constexpr size_t kHeaderLengthOffset = 8;
constexpr size_t kRecordLengthOffset = 10;
constexpr size_t kStampOffset = 24;
constexpr size_t kTableFlagsOffset = 28;
constexpr size_t kCodePageOffset = 29;

constexpr uint8_t kVersionNoMemo = 0x03;
constexpr uint8_t kVersionWithMemo = 0xF5;
constexpr uint8_t kFlagStructuralIndex = 0x01;
constexpr uint8_t kCodePageWindowsAnsi = 0x03;

constexpr size_t kFieldNameOffset = 0;
constexpr size_t kFieldNameSize = 11;
constexpr size_t kMaxFieldNameLength = 10;
constexpr size_t kFieldTypeOffset = 11;
constexpr size_t kFieldDisplacementOffset = 12;
constexpr size_t kFieldWidthOffset = 16;
constexpr size_t kFieldDecimalsOffset = 17;

constexpr char kHeaderTerminator = 0x0D;
constexpr char kEndOfFile = 0x1A;
constexpr char kRecordLive = ' ';
constexpr char kRecordDeleted = '*';

constexpr int kMemoFieldWidth = 10;
constexpr int kLogicalFieldWidth = 1;
constexpr int kMaxCharacterWidth = 254;
constexpr size_t kMaxRecordLength = 65535;

// Reads a memo field's block number: blanks (or 0) mean no memo. False when
// the field holds anything but blanks around decimal digits.
inline bool ParseMemoBlock(const char* field, int width, uint32_t* block) {
    int i = 0;
    while (i < width && (field[i] == ' ' || field[i] == '\0')) ++i;
    uint64_t n = 0;
    int digits = 0;
    while (i < width && field[i] >= '0' && field[i] <= '9') {
        n = n * 10 + uint64_t(field[i] - '0');
        if (n > 0xFFFFFFFFu) return false;
        ++i;
        ++digits;
    }
    while (i < width && (field[i] == ' ' || field[i] == '\0')) ++i;
    if (i != width) return false;
    *block = digits == 0 ? 0 : uint32_t(n);
    return true;
}

// Writes a block number right-aligned into a memo field; 0 writes blanks.
inline void FormatMemoBlock(uint32_t block, char* field, int width) {
    for (int i = 0; i < width; ++i) field[i] = ' ';
    for (int i = width - 1; block != 0 && i >= 0; --i) {
        field[i] = char('0' + block % 10);
        block /= 10;
    }
}

}  // namespace xbase::dbf
