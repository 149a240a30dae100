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

#include "TableInput.h"
#include "xbase/WorkArea.h"

namespace {

// Far more records than a fuzz input can hold: a walk that gets this long
// is running in circles.
constexpr int kMaxSteps = 100000;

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
    fuzz::TableFiles files;
    if (!fuzz::WriteTable(data, size, &files)) return 0;
    const std::string& dbf = files.dbf;

    xbase::WorkArea area;
    if (!area.Use(dbf).ok()) return 0;
    int orders = 0;
    while (orders < 64 && area.SetOrder(orders + 1).ok()) ++orders;
    for (int order = 0; order <= orders; ++order) {
        if (!area.SetOrder(order).ok()) std::abort();
        for (bool hide : {false, true}) {
            area.SetDeletedHidden(hide);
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
