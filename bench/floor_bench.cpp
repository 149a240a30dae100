// floor_bench OP DIR: what the hardware alone takes for the work under the
// engine's tag builds, without the engine, on DIR/ERRAN.DBF and its index:
//
//   scan   read the table's records in 1 MiB pieces with pread (as a tag
//          build reads them) and add up every word of them once
//   sort   the DATE+TIME keys of every record (13 bytes and the record
//          number) sorted with std::sort; the time of the sort alone
//   write  the bytes of ERRAN.CDX written to a new file beside it in 1 MiB
//          pieces, then fdatasync; the new file is removed afterwards
//
// It prints the wall and CPU seconds of the operation (the time to read the
// inputs for sort and write is left out).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Timer {
    Clock::time_point wall = Clock::now();
    double cpu = CpuSeconds();
    void Print(const char* op, const std::string& detail) const {
        std::printf("%-6s time=%.3fs cpu=%.3fs %s\n", op,
                    std::chrono::duration<double>(Clock::now() - wall).count(), CpuSeconds() - cpu,
                    detail.c_str());
    }
};

// The table's layout, read from its header: enough to find DATE and TIME.
struct Table {
    int fd = -1;
    uint64_t size = 0;
    uint32_t count = 0, headerLength = 0, recordLength = 0;
    int dateOffset = -1, timeOffset = -1;
};

uint32_t Le(const unsigned char* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

bool OpenTable(const std::string& path, Table* t) {
    t->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (t->fd < 0 || ::fstat(t->fd, &st) != 0) return false;
    t->size = uint64_t(st.st_size);
    std::vector<unsigned char> h(4096);
    const ssize_t got = ::pread(t->fd, h.data(), h.size(), 0);
    if (got < 32) return false;
    t->count = Le(&h[4], 4);
    t->headerLength = Le(&h[8], 2);
    t->recordLength = Le(&h[10], 2);
    int offset = 1;
    for (size_t d = 32; d + 32 <= size_t(got) && h[d] != 0x0D; d += 32) {
        const std::string name(reinterpret_cast<const char*>(&h[d]));
        if (name == "DATE") t->dateOffset = offset;
        if (name == "TIME") t->timeOffset = offset;
        offset += h[d + 16];
    }
    return t->dateOffset > 0 && t->timeOffset > 0;
}

int Scan(const Table& t) {
    Timer timer;
    const uint64_t bytes = uint64_t(t.count) * t.recordLength;
    constexpr size_t kPiece = size_t(1) << 20;
    std::vector<char> piece(kPiece);
    uint64_t sum = 0;
    for (uint64_t at = 0; at < bytes; at += kPiece) {
        const size_t n = size_t(std::min<uint64_t>(kPiece, bytes - at));
        if (::pread(t.fd, piece.data(), n, off_t(t.headerLength + at)) != ssize_t(n)) return 1;
        for (size_t i = 0; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, piece.data() + i, 8);
            sum += w;
        }
    }
    timer.Print("scan", std::to_string(bytes >> 20) + " MiB, sum " + std::to_string(sum & 0xFF));
    return 0;
}

int Sort(const Table& t) {
    struct Entry {
        std::array<char, 13> key;
        uint32_t recno;
    };
    std::vector<Entry> entries(t.count);
    std::vector<char> record(t.recordLength);
    for (uint32_t n = 0; n < t.count; ++n) {
        const off_t at = off_t(t.headerLength) + off_t(n) * t.recordLength;
        if (::pread(t.fd, record.data(), record.size(), at) != ssize_t(record.size())) return 1;
        std::memcpy(entries[n].key.data(), &record[size_t(t.dateOffset)], 8);
        std::memcpy(entries[n].key.data() + 8, &record[size_t(t.timeOffset)], 5);
        entries[n].recno = n + 1;
    }
    Timer timer;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
        return c != 0 ? c < 0 : a.recno < b.recno;
    });
    timer.Print("sort", std::to_string(entries.size()) + " keys of 13 bytes, first record " +
                            std::to_string(entries.empty() ? 0 : entries[0].recno));
    return 0;
}

int Write(const std::string& dir) {
    const std::string from = dir + "/ERRAN.CDX", to = dir + "/floor_bench.tmp";
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0) return 1;
    std::vector<char> bytes(size_t(st.st_size));
    if (::pread(in, bytes.data(), bytes.size(), 0) != ssize_t(bytes.size())) return 1;
    ::close(in);
    Timer timer;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return 1;
    constexpr size_t kPiece = size_t(1) << 20;
    for (size_t at = 0; at < bytes.size(); at += kPiece) {
        const size_t n = std::min(kPiece, bytes.size() - at);
        if (::pwrite(out, bytes.data() + at, n, off_t(at)) != ssize_t(n)) return 1;
    }
    const auto written = Clock::now();
    if (::fdatasync(out) != 0) return 1;
    const double sync = std::chrono::duration<double>(Clock::now() - written).count();
    ::close(out);
    ::unlink(to.c_str());
    char detail[96];
    std::snprintf(detail, sizeof detail, "%zu MiB, of which the sync %.3fs", bytes.size() >> 20,
                  sync);
    timer.Print("write", detail);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor_bench scan|sort|write DIR\n");
        return 2;
    }
    const std::string op = argv[1], dir = argv[2];
    if (op == "write") return Write(dir);
    Table table;
    if (!OpenTable(dir + "/ERRAN.DBF", &table)) {
        std::fprintf(stderr, "%s/ERRAN.DBF: cannot read the table\n", dir.c_str());
        return 1;
    }
    if (op == "scan") return Scan(table);
    if (op == "sort") return Sort(table);
    std::fprintf(stderr, "usage: floor_bench scan|sort|write DIR\n");
    return 2;
}
