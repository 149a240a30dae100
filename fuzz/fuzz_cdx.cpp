// Opens arbitrary bytes as a compound index (written to a scratch file), then
// reads every tag: a full check, walks forward and backward, seeks. Then it
// changes each tag a little and flushes. Checks what the interface promises:
// no crash, no hang, no sanitizer report; walks come in strictly ascending
// order; and a tag that checked sound before stays sound through changes that
// all succeed.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/CdxIndex.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

const std::string& ScratchPath() {
    // In memory where possible: flushing the index syncs it.
    static const std::string path =
        std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/fuzz_cdx_" +
        std::to_string(::getpid()) + ".cdx";
    return path;
}

// Walks the whole tag one way; entries must come strictly in order.
void Walk(xbase::CdxIndex& idx, int tag, bool forward) {
    xbase::CdxCursor c(&idx, tag);
    xbase::Status s = forward ? c.First() : c.Last();
    std::string prevKey;
    uint32_t prevRec = 0;
    bool have = false;
    for (int steps = 0; s.ok() && c.valid() && steps < 200000; ++steps) {
        const std::string key(c.key());
        Check(key.size() == size_t(idx.tag(tag).keyLength));
        if (have) {
            const int cmp = key.compare(prevKey);
            const bool ascending = cmp > 0 || (cmp == 0 && c.recno() > prevRec);
            const bool descending = cmp < 0 || (cmp == 0 && c.recno() < prevRec);
            Check(forward ? ascending : descending);
        }
        prevKey = key;
        prevRec = c.recno();
        have = true;
        s = forward ? c.Next() : c.Prev();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = ScratchPath();
    {
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!f) return 0;
        if (size > 0) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    std::unique_ptr<xbase::CdxIndex> idx;
    if (xbase::CdxIndex::Open(path, &idx).ok()) {
        idx->SetCacheBudget(4096);  // keep the eviction paths busy
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        for (int t = 0; t < idx->tagCount() && t < 8; ++t) {
            const bool sound = idx->CheckTag(t).ok();
            Walk(*idx, t, true);
            Walk(*idx, t, false);
            xbase::CdxCursor c(idx.get(), t);
            for (std::string_view k :
                 {std::string_view(""), std::string_view("A"), std::string_view("\xff\xff"),
                  bytes.substr(0, 12), bytes.substr(size / 2, 8)}) {
                if (c.Seek(k).ok() && c.valid()) (void)c.Next();
            }
            // A few changes: keys taken from the input, record numbers from
            // its length, inserted then some removed again.
            bool allOk = true;
            const int kl = idx->tag(t).keyLength;
            for (uint32_t i = 0; i < 24; ++i) {
                std::string key(bytes.substr((i * 7) % (size + 1), size_t(kl)));
                allOk = idx->Insert(t, key, 1 + i * 13 + uint32_t(size % 97)).ok() && allOk;
                if (i % 3 == 0) {
                    allOk = idx->Remove(t, key, 1 + i * 13 + uint32_t(size % 97)).ok() && allOk;
                }
            }
            allOk = idx->Flush().ok() && allOk;
            if (sound && allOk) Check(idx->CheckTag(t).ok());
            Walk(*idx, t, true);
        }
    }
    idx.reset();
    std::remove(path.c_str());
    return 0;
}
