// Opens arbitrary bytes as a table: the input is split into a .DBF, an .FPT
// and a .CDX written to a scratch directory, the table is opened, and when it
// opens every order is walked forwards and backwards (deleted records hidden
// and shown) reading every field and memo, with a few seeks. Checks what the
// interface promises: a damaged file is an error, never a crash; a walk stays
// on real records; Eof is reached going forwards and Bof going backwards.
//
// Input: two little-endian 32-bit lengths, then the table bytes, the memo
// bytes and the rest as the index.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "xbase/WorkArea.h"

namespace {

// Far more records than a fuzz input can hold: a walk that gets this long
// is running in circles.
constexpr int kMaxSteps = 100000;

const std::string& ScratchDir() {
    static const std::string dir = [] {
        // In memory where possible: the engine syncs what it writes.
        std::error_code ec;
        const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", ec)
                                               ? std::filesystem::path("/dev/shm")
                                               : std::filesystem::temp_directory_path();
        std::string pattern = (base / "fuzz-table-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return pattern;
    }();
    return dir;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

uint32_t Length(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void ReadEverything(xbase::WorkArea& area) {
    std::string text;
    for (const xbase::FieldInfo& f : area.Fields()) {
        std::string value = area.GetString(f.name);
        if (!area.Eof() && value.size() != size_t(f.width)) std::abort();
        (void)area.GetTrimString(f.name);
        (void)area.GetLogical(f.name);
        if (f.type == 'M') (void)area.GetMemo(f.name, &text);
    }
    if (area.RecordBytes().size() != size_t(area.RecordSize()) && !area.Eof()) std::abort();
}

void Walk(xbase::WorkArea& area, bool forwards) {
    if (!(forwards ? area.GoTop() : area.GoBottom()).ok()) return;
    for (int steps = 0; !(forwards ? area.Eof() : area.Bof()); ++steps) {
        if (steps > kMaxSteps) std::abort();
        if (area.Eof()) break;  // backwards over an empty view
        if (area.RecNo() < 1 || area.RecNo() > area.RecordCount()) std::abort();
        ReadEverything(area);
        if (!area.Skip(forwards ? 1 : -1).ok()) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    size_t dbfSize = Length(data), memoSize = Length(data + 4);
    data += 8;
    size -= 8;
    dbfSize = dbfSize < size ? dbfSize : size;
    memoSize = memoSize < size - dbfSize ? memoSize : size - dbfSize;
    const std::string dir = ScratchDir();
    const std::string dbf = dir + "/FUZZ.DBF", memo = dir + "/FUZZ.FPT", cdx = dir + "/FUZZ.CDX";
    WriteFile(dbf, data, dbfSize);
    WriteFile(memo, data + dbfSize, memoSize);
    WriteFile(cdx, data + dbfSize + memoSize, size - dbfSize - memoSize);

    xbase::WorkArea area;
    if (!area.Use(dbf).ok()) return 0;
    int orders = 0;
    while (orders < 64 && area.SetOrder(orders + 1).ok()) ++orders;
    for (int order = 0; order <= orders; ++order) {
        if (!area.SetOrder(order).ok()) std::abort();
        for (bool hide : {false, true}) {
            area.SetDeleted(hide);
            Walk(area, true);
            Walk(area, false);
        }
        if (order > 0) {
            area.SetSoftSeek(true);
            (void)area.Seek("2024");
            ReadEverything(area);
            area.SetSoftSeek(false);
            (void)area.Seek(" ");
            ReadEverything(area);
        }
    }
    for (uint32_t n = 1; n <= area.RecordCount() && n <= 16; ++n) {
        if (!area.Go(n).ok()) std::abort();
        ReadEverything(area);
    }
    area.Close();
    return 0;
}
