// xbase_bench OP N DIR: runs one engine operation on DIR/ERRAN.DBF and prints
// its wall time, the peak of live heap bytes and the peak resident set.
//
//   gen      create the task table with its four tags and append N tasks
//   walk     visit every task in DATETIME order
//   filter   install the full filter and count the tasks it lets through
//   seek     100,000 soft seeks of random dates in DATETIME order
//   reindex  delete the index file and build the four tags
//   pack     mark every tenth record deleted, pack, build the four tags
//
// Heap: every operator new/delete of the process is counted here (size taken
// from malloc_usable_size), so the peak is exact for the engine's C++
// allocations; memory the engine maps from files is not heap and shows only in
// the resident set (VmHWM).

#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "xbase/WorkArea.h"

// --- Heap accounting ---------------------------------------------------------

namespace {
// Atomic: the index builder sorts on a second thread, which allocates too.
std::atomic<size_t> gLiveHeap{0};
std::atomic<size_t> gPeakHeap{0};

void* CountedAlloc(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    const size_t live = gLiveHeap.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) +
                        malloc_usable_size(p);
    size_t peak = gPeakHeap.load(std::memory_order_relaxed);
    while (live > peak && !gPeakHeap.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
    return p;
}

void CountedFree(void* p) {
    if (p == nullptr) return;
    gLiveHeap.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

void* operator new(size_t size) {
    return CountedAlloc(size);
}
void* operator new[](size_t size) {
    return CountedAlloc(size);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedFree(p);
}

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// User plus system CPU seconds of the process so far: on a shared machine the
// wall time includes waiting for a core, the CPU time does not.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

long MaxRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

bool Check(const xbase::Status& s, const char* what) {
    if (s.ok()) return true;
    std::fprintf(stderr, "%s failed: %s\n", what, s.message().c_str());
    return false;
}

const char* kFilter =
    "(DATE >=\"20000101\" and DATE <=\"20051231\").and.(.not.DONE).and."
    "(\"HOME\"$UPPER(KEYS).or.\"JOE\"$UPPER(KEYS))";

// The task table as the program lays it out. This benchmark links the engine
// alone, so it spells the layout out itself.
const std::vector<xbase::FieldSpec> kTaskFields = {
    {"DATE", 'C', 8, 0},  {"TIME", 'C', 5, 0}, {"DESCRIPT", 'C', 50, 0},
    {"NOTE", 'M', 10, 0}, {"DONE", 'L', 1, 0}, {"KEYS", 'C', 60, 0},
};
struct TaskTag {
    const char* name;
    const char* key;
    const char* condition;
};
const TaskTag kTaskTags[] = {
    {"DATETIME", "DATE+TIME", "not Deleted()"},
    {"DESCRIPT", "upper(DESCRIPT)", ""},
    {"DONE", "DONE", ""},
    {"KEYS", "upper(KEYS)", ""},
};

bool BuildTags(xbase::WorkArea& wa) {
    for (const TaskTag& t : kTaskTags) {
        if (!Check(wa.IndexTag(t.name, t.key, t.condition), "IndexTag")) return false;
    }
    return true;
}

// mt19937's output sequence is fixed by the standard, so the same seed gives
// the same table everywhere (distributions are not, hence the modulo).
struct Random {
    std::mt19937 engine{19980305};
    uint32_t Below(uint32_t n) { return engine() % n; }
    // Writes a random valid date 1990-2029 as yyyymmdd into `out` (8 bytes).
    void Date(char* out) {
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const int year = 1990 + static_cast<int>(Below(40));
        const int month = 1 + static_cast<int>(Below(12));
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        const int days = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
        const int day = 1 + static_cast<int>(Below(static_cast<uint32_t>(days)));
        Digits(out, year, 4);
        Digits(out + 4, month, 2);
        Digits(out + 6, day, 2);
    }
    // Writes a random hh:nn into `out` (5 bytes).
    void Time(char* out) {
        Digits(out, static_cast<int>(Below(24)), 2);
        out[2] = ':';
        Digits(out + 3, static_cast<int>(Below(60)), 2);
    }
    static void Digits(char* out, int value, int count) {
        for (int i = count - 1; i >= 0; --i, value /= 10)
            out[i] = static_cast<char>('0' + value % 10);
    }
};

struct Paths {
    std::string dbf, fpt, cdx;
    explicit Paths(const std::string& dir)
        : dbf(dir + "/ERRAN.DBF"), fpt(dir + "/ERRAN.FPT"), cdx(dir + "/ERRAN.CDX") {}
};

// Appends n tasks: all in one group commit, or (eachDurable) with a durable
// Commit after every task, as the program posts them one at a time.
bool Gen(const Paths& paths, long n, bool eachDurable) {
    std::filesystem::remove(paths.dbf);
    std::filesystem::remove(paths.fpt);
    std::filesystem::remove(paths.cdx);
    if (!Check(xbase::WorkArea::Create(paths.dbf, kTaskFields), "Create")) return false;
    xbase::WorkArea wa;
    if (!Check(wa.Use(paths.dbf), "Use") || !BuildTags(wa)) return false;
    static const char* const kKeys[] = {"home,work", "joe", "betty,school"};
    Random random;
    std::string text;
    char date[8], time[5];
    if (!eachDurable && !Check(wa.BeginGroupCommit(), "BeginGroupCommit")) return false;
    for (long i = 1; i <= n; ++i) {
        if (!Check(wa.AppendBlank(), "AppendBlank")) return false;
        random.Date(date);
        random.Time(time);
        bool ok = Check(wa.Replace("DATE", std::string_view(date, 8)), "Replace DATE") &&
                  Check(wa.Replace("TIME", std::string_view(time, 5)), "Replace TIME");
        text = "Task number " + std::to_string(i) + " " +
               std::string(10, static_cast<char>('a' + i % 26));
        ok = ok && Check(wa.Replace("DESCRIPT", text), "Replace DESCRIPT") &&
             Check(wa.Replace("KEYS", kKeys[i % 3]), "Replace KEYS") &&
             Check(wa.ReplaceLogical("DONE", i % 4 == 0), "ReplaceLogical DONE");
        if (ok && i % 10 == 0) {
            ok = Check(wa.ReplaceMemo("NOTE", "A note for task " + std::to_string(i)),
                       "ReplaceMemo NOTE");
        }
        if (!ok) return false;
        if (eachDurable && !Check(wa.Commit(), "Commit")) return false;
    }
    if (!eachDurable && !Check(wa.EndGroupCommit(), "EndGroupCommit")) return false;
    wa.Close();
    return true;
}

// Seconds spent opening the table, reported apart from the operation.
double gOpenSeconds = -1;

bool OpenInOrder(xbase::WorkArea& wa, const Paths& paths) {
    const auto start = Clock::now();
    if (!Check(wa.Use(paths.dbf), "Use")) return false;
    gOpenSeconds = Seconds(start);
    wa.SetDeletedHidden(true);
    const int order = wa.TagArea("DATETIME");
    if (order == 0) {
        std::fprintf(stderr, "no DATETIME tag in %s\n", paths.cdx.c_str());
        return false;
    }
    return Check(wa.SetOrder(order), "SetOrder");
}

bool Walk(const Paths& paths, bool filtered, long* visited) {
    xbase::WorkArea wa;
    if (!OpenInOrder(wa, paths)) return false;
    if (filtered && !Check(wa.Query(kFilter), "Query")) return false;
    if (!Check(wa.GoTop(), "GoTop")) return false;
    long count = 0;
    while (!wa.Eof()) {
        ++count;
        if (!Check(wa.Skip(1), "Skip")) return false;
    }
    *visited = count;
    return true;
}

bool Seek(const Paths& paths, long* hits) {
    xbase::WorkArea wa;
    if (!OpenInOrder(wa, paths)) return false;
    wa.SetSoftSeek(true);
    Random random;
    random.engine.seed(20051231);
    long found = 0;
    char date[8];
    for (int i = 0; i < 100000; ++i) {
        random.Date(date);
        bool hit = false;
        if (!wa.Seek(std::string_view(date, 8), &hit).ok()) return false;
        if (hit) ++found;
    }
    *hits = found;
    return true;
}

// The four tags built into a new index beside the old one, which it then
// replaces, as the program's rebuild does.
bool Rebuild(xbase::WorkArea& wa) {
    return BuildTags(wa) && Check(wa.EndIndexRebuild(true), "EndIndexRebuild");
}

bool Reindex(const Paths& paths) {
    xbase::WorkArea wa;
    if (!Check(wa.Use(paths.dbf), "Use")) return false;
    wa.SetDeletedHidden(false);
    if (!Check(wa.BeginIndexRebuild(), "BeginIndexRebuild")) return false;
    return Rebuild(wa);
}

bool Pack(const Paths& paths, double* markSeconds, double* packSeconds) {
    const auto start = Clock::now();
    xbase::WorkArea wa;
    if (!Check(wa.Use(paths.dbf), "Use")) return false;
    wa.SetDeletedHidden(false);
    const uint32_t count = wa.RecordCount();
    // Marked without a Commit: Pack takes the table as it stands.
    for (uint32_t r = 10; r <= count; r += 10) {
        if (!Check(wa.Go(r), "Go") || !Check(wa.Delete(), "Delete")) return false;
    }
    *markSeconds = Seconds(start);
    if (!Check(wa.BeginIndexRebuild(), "BeginIndexRebuild")) return false;
    const auto packStart = Clock::now();
    if (!Check(wa.Pack(), "Pack")) return false;
    *packSeconds = Seconds(packStart);
    return Rebuild(wa);
}

int Usage() {
    std::fprintf(stderr, "usage: xbase_bench gen|gen-each|walk|filter|seek|reindex|pack N DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return Usage();
    const std::string op = argv[1];
    const long n = std::strtol(argv[2], nullptr, 10);
    const Paths paths(argv[3]);
    if (n < 0) return Usage();

    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    bool ok = false;
    std::string detail;
    if (op == "gen" || op == "gen-each") {
        ok = Gen(paths, n, op == "gen-each");
    } else if (op == "walk" || op == "filter") {
        long visited = 0;
        ok = Walk(paths, op == "filter", &visited);
        detail = "visited=" + std::to_string(visited);
    } else if (op == "seek") {
        long hits = 0;
        ok = Seek(paths, &hits);
        detail = "hits=" + std::to_string(hits);
    } else if (op == "reindex") {
        ok = Reindex(paths);
    } else if (op == "pack") {
        double mark = 0, pack = 0;
        ok = Pack(paths, &mark, &pack);
        char text[96];
        std::snprintf(text, sizeof text, "mark=%.3fs pack=%.3fs", mark, pack);
        detail = text;
    } else {
        return Usage();
    }
    const double seconds = Seconds(start);
    const double cpu = CpuSeconds() - cpuStart;
    if (!ok) return 1;

    std::printf("%-8s N=%-8ld time=%.3fs cpu=%.3fs", op.c_str(), n, seconds, cpu);
    if ((op == "gen" || op == "gen-each") && seconds > 0) std::printf(" rate=%.0f/s", n / seconds);
    if (!detail.empty()) std::printf(" %s", detail.c_str());
    if (gOpenSeconds >= 0) std::printf(" (open=%.3fs)", gOpenSeconds);
    std::printf(" heap_peak=%.1fMB maxrss=%.1fMB\n", gPeakHeap.load() / 1048576.0,
                MaxRssKb() / 1024.0);
    return 0;
}
