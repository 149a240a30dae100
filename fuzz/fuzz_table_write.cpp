// Opens arbitrary bytes as a table, as fuzz_table does, and writes to it: a
// refused open must leave the three files byte for byte as they were; a
// table that opens takes changes, commits, a group of appends, a pack and
// (when it has none) a new tag, and must open again after it is closed: a
// table the engine has written is never refused. Every record is then read
// in every order.
//
// Input: two little-endian 32-bit lengths, then the table bytes, the memo
// bytes and the rest as the index (the seeds of fuzz_table serve).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "TableInput.h"
#include "xbase/WorkArea.h"

namespace {

constexpr int kMaxSteps = 100000;

void Check(bool condition) {
    if (!condition) std::abort();
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fills the current record from `bytes`: text fields with text, logical
// fields with T or F, memo fields with a note.
void Fill(xbase::WorkArea& area, std::string_view bytes, uint32_t salt) {
    for (const xbase::FieldInfo& f : area.Fields()) {
        const std::string text(bytes.substr(salt % (bytes.size() + 1), size_t(f.width)));
        if (f.type == 'L') {
            (void)area.ReplaceLogical(f.name, salt % 2 == 0);
        } else if (f.type == 'M') {
            (void)area.ReplaceMemo(f.name, salt % 3 == 0 ? std::string() : "note " + text);
        } else {
            (void)area.Replace(f.name, text);
        }
        salt = salt * 2654435761u + 1;
    }
}

void ReadAll(xbase::WorkArea& area) {
    std::string text;
    for (const xbase::FieldInfo& f : area.Fields()) {
        (void)area.GetString(f.name);
        if (f.type == 'M') (void)area.GetMemo(f.name, &text);
    }
}

void WalkEveryOrder(xbase::WorkArea& area) {
    for (int order = 0; order <= 8 && area.SetOrder(order).ok(); ++order) {
        for (bool hide : {false, true}) {
            area.SetDeletedHidden(hide);
            if (!area.GoTop().ok()) continue;
            for (int steps = 0; !area.Eof(); ++steps) {
                Check(steps <= kMaxSteps);
                Check(area.RecNo() >= 1 && area.RecNo() <= area.RecordCount());
                ReadAll(area);
                if (!area.Skip(1).ok()) break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::TableFiles files;
    if (!fuzz::WriteTable(data, size, &files)) return 0;
    const std::string &dbf = files.dbf, &memo = files.memo, &cdx = files.cdx;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 8), size - 8);

    {
        const std::string before[] = {ReadFile(dbf), ReadFile(memo), ReadFile(cdx)};
        xbase::WorkArea area;
        if (!area.Use(dbf).ok()) {
            Check(ReadFile(dbf) == before[0]);
            Check(ReadFile(memo) == before[1]);
            Check(ReadFile(cdx) == before[2]);
            return 0;
        }
        if (area.TagArea("T1") == 0 && !area.HasIndex()) {
            for (const xbase::FieldInfo& f : area.Fields()) {
                if (f.type == 'C') {
                    (void)area.IndexTag("T1", f.name, "not Deleted()");
                    break;
                }
            }
        }
        (void)area.SetOrder(1);
        // Changes to a few records, each committed.
        for (uint32_t n = 1; n <= area.RecordCount() && n <= 4; ++n) {
            if (!area.Go(n).ok()) continue;
            Fill(area, bytes, n * 7);
            if (n % 3 == 0) (void)area.Delete();
            if (n % 4 == 0) (void)area.Recall();
            (void)area.Commit();
        }
        // A group of appends.
        if (area.BeginGroupCommit().ok()) {
            for (uint32_t i = 0; i < 3; ++i) {
                if (!area.AppendBlank().ok()) break;
                Fill(area, bytes, i * 13 + 5);
                (void)area.Commit();
            }
            (void)area.EndGroupCommit();
        }
        if (area.RecordCount() > 0 && area.Go(1).ok()) {
            (void)area.Delete();
            (void)area.Commit();
        }
        (void)area.Pack();
        area.Close();
    }
    // What the engine wrote opens again.
    xbase::WorkArea area;
    Check(area.Use(dbf).ok());
    WalkEveryOrder(area);
    area.Close();
    return 0;
}
