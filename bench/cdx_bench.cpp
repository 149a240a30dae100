// Compound index timings at scale: building the task table's four tags,
// walking a tag, random seeks, and keeping all four tags current while
// records are appended. Reports peak heap use as well.
//
//   cdx_bench [records=1000000] [directory=/tmp] [phases=kbwsa]
//   phases: k key generation, b build, w walk, s seeks, a appends
// Times are CPU seconds (user + system) unless marked wall.

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "xbase/CdxIndex.h"

// Heap accounting for everything allocated through operator new.
namespace {
std::atomic<size_t> g_heap{0};
std::atomic<size_t> g_peak{0};
void Count(void* p) {
    if (!p) return;
    size_t now = g_heap.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
    size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}
}  // namespace

void* operator new(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    Count(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p) g_heap.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    operator delete(p);
}

namespace {

// CPU time (user + system) of the process: on a shared machine it says more
// than the wall clock, which the bench reports too.
double CpuSeconds() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Clock {
    struct time_point {
        std::chrono::steady_clock::time_point wall;
        double cpu;
    };
    static time_point now() { return {std::chrono::steady_clock::now(), CpuSeconds()}; }
};
// Seconds of CPU since t (the figure printed); WallSince gives the wall clock.
double Since(Clock::time_point t) {
    return CpuSeconds() - t.cpu;
}
double WallSince(Clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t.wall).count();
}

const char* kWords[] = {"buy",    "milk", "call",  "Ann",     "fix",    "bike",   "pay",
                        "rent",   "home", "work",  "read",    "mail",   "plan",   "trip",
                        "wash",   "car",  "book",  "dentist", "send",   "report", "water",
                        "plants", "walk", "dog",   "clean",   "garage", "order",  "parts",
                        "visit",  "Mum",  "renew", "passport"};

uint64_t Mix(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// Fields of a generated task, a pure function of its record number.
void Words(uint64_t h, int count, char* out, int width, bool upper) {
    int at = 0;
    for (int i = 0; i < count && at < width; ++i) {
        const char* w = kWords[(h >> (i * 5)) & 31];
        if (i > 0 && at < width) out[at++] = ' ';
        for (; *w && at < width; ++w) out[at++] = upper ? char(std::toupper(*w)) : *w;
    }
    std::memset(out + at, ' ', size_t(width - at));
}

bool KeyOf(int tag, uint32_t rec, char* out) {
    const uint64_t h = Mix(rec);
    switch (tag) {
        case 0: {  // DATETIME, FOR not Deleted(): one in 20 is deleted
            if (h % 20 == 0) return false;
            const int day = int(h >> 8) % 3650;
            auto two = [](char* p, int v) {
                p[0] = char('0' + v / 10);
                p[1] = char('0' + v % 10);
            };
            two(out, 20);
            two(out + 2, 20 + day / 365);
            two(out + 4, 1 + (day % 365) / 31);
            two(out + 6, 1 + day % 28);
            two(out + 8, int(h >> 20) % 24);
            out[10] = ':';
            two(out + 11, int(h >> 28) % 60);
            if ((h >> 40) % 4 == 0) std::memset(out + 8, ' ', 5);
            return true;
        }
        case 1:
            Words(h >> 3, 2 + int(h % 5), out, 50, true);
            return true;
        case 2:
            out[0] = (h >> 50) % 3 == 0 ? 'T' : 'F';
            return true;
        default:
            Words(h >> 7, 1 + int(h % 4), out, 60, true);
            for (int i = 0; i < 60; ++i) {
                if (out[i] == ' ' && i + 1 < 60 && out[i + 1] != ' ') out[i] = ',';
            }
            return true;
    }
}

const xbase::TagSpec kSpecs[] = {
    {"DATETIME", "DATE+TIME", "not Deleted()", 13, false},
    {"DESCRIPT", "upper(DESCRIPT)", "", 50, false},
    {"DONE", "DONE", "", 1, false},
    {"KEYS", "upper(KEYS)", "", 60, false},
};

void Check(const xbase::Status& s, const char* what) {
    if (!s.ok()) {
        std::fprintf(stderr, "%s: %s\n", what, s.message().c_str());
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const uint32_t n = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 1000000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp";
    const std::string path = dir + "/cdx_bench_" + std::to_string(::getpid()) + ".CDX";
    const std::string phases = argc > 3 ? argv[3] : "kbwsa";
    auto want = [&](char c) { return phases.find(c) != std::string::npos; };
    std::printf("records: %u\n", n);

    // What computing the keys alone costs (part of every build below).
    if (want('k')) {
        auto t0 = Clock::now();
        char key[60];
        uint64_t sum = 0;
        for (int tag = 0; tag < 4; ++tag) {
            for (uint32_t rec = 1; rec <= n; ++rec) sum += KeyOf(tag, rec, key) + uint8_t(key[0]);
        }
        std::printf("key generation alone, 4 tags: %.3f s (%llu)\n", Since(t0),
                    (unsigned long long)(sum & 1));
    }

    // Bulk build of the four tags.
    if (want('b') || want('w') || want('s')) {
        g_peak = g_heap.load();
        size_t base = g_heap.load();
        auto t = Clock::now();
        {
            std::unique_ptr<xbase::CdxIndex> idx;
            Check(xbase::CdxIndex::Create(path, &idx), "create");
            for (int tag = 0; tag < 4; ++tag) {
                auto t1 = Clock::now();
                Check(idx->BuildTag(
                          kSpecs[tag], n,
                          [tag](uint32_t rec, char* out) { return KeyOf(tag, rec, out); }, nullptr),
                      "build");
                std::printf("  build %-8s %7.3f s cpu %7.3f s wall\n", kSpecs[tag].name.c_str(),
                            Since(t1), WallSince(t1));
            }
        }
        std::printf("build 4 tags:      %7.3f s cpu %7.3f s wall  peak heap %.1f MB\n", Since(t),
                    WallSince(t), double(g_peak - base) / 1e6);

        std::unique_ptr<xbase::CdxIndex> idx;
        Check(xbase::CdxIndex::Open(path, &idx), "open");
        for (int tag = 0; tag < 4 && want('w'); ++tag) {
            t = Clock::now();
            xbase::CdxCursor c(idx.get(), idx->findTag(kSpecs[tag].name));
            uint64_t count = 0;
            Check(c.First(), "first");
            while (c.valid()) {
                ++count;
                Check(c.Next(), "next");
            }
            std::printf("walk %-8s        %7.3f s   (%llu entries)\n", kSpecs[tag].name.c_str(),
                        Since(t), (unsigned long long)count);
        }
        if (want('s')) {
            const int tag = idx->findTag("KEYS");
            std::mt19937 rng(1);
            std::uniform_int_distribution<uint32_t> pick(1, n);
            xbase::CdxCursor c(idx.get(), tag);
            char key[60];
            int found = 0;
            t = Clock::now();
            for (int i = 0; i < 100000; ++i) {
                const uint32_t rec = pick(rng);
                KeyOf(3, rec, key);
                Check(c.Seek(std::string_view(key, 60), rec), "seek");
                found += c.valid() && c.recno() == rec;
            }
            std::printf("100000 seeks KEYS: %7.3f s   (%d exact)\n", Since(t), found);
        }
        idx.reset();
        std::remove(path.c_str());
    }

    // Incremental upkeep: append every record to the four tags.
    if (want('a')) {
        g_peak = g_heap.load();
        const size_t base = g_heap.load();
        auto t = Clock::now();
        std::unique_ptr<xbase::CdxIndex> inc;
        Check(xbase::CdxIndex::Create(path, &inc), "create");
        if (const char* mb = std::getenv("CDX_CACHE_MB"))
            inc->SetCacheBudget(size_t(std::atoi(mb)) << 20);
        int tags[4];
        for (int tag = 0; tag < 4; ++tag) {
            Check(inc->BuildTag(
                      kSpecs[tag], 0, [](uint32_t, char*) { return false; }, nullptr),
                  "build empty");
        }
        for (int tag = 0; tag < 4; ++tag) tags[tag] = inc->findTag(kSpecs[tag].name);
        char key[60];
        for (uint32_t rec = 1; rec <= n; ++rec) {
            for (int tag = 0; tag < 4; ++tag) {
                if (KeyOf(tag, rec, key)) {
                    Check(inc->Insert(tags[tag],
                                      std::string_view(key, size_t(kSpecs[tag].keyLength)), rec),
                          "insert");
                }
            }
            if (rec % 10000 == 0) Check(inc->Flush(), "flush");
        }
        Check(inc->Flush(), "flush");
        const double secs = Since(t);
        std::printf(
            "append %u x 4 tags: %7.3f s cpu (%.3f s wall)  %.0f records/s   peak heap %.1f MB\n",
            n, secs, WallSince(t), n / secs, double(g_peak - base) / 1e6);
        for (int tag = 0; tag < 4; ++tag) {
            uint64_t entries = 0;
            Check(inc->CheckTag(tags[tag], &entries), "check");
        }
    }
    std::remove(path.c_str());
    return 0;
}
