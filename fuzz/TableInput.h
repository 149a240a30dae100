#pragma once
// The input of the table fuzz targets: two little-endian 32-bit lengths, then
// the table bytes, the memo bytes and the rest as the index, written as
// FUZZ.DBF, FUZZ.FPT and FUZZ.CDX into a scratch folder of the process.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A scratch folder, in memory where possible (the engine syncs what it
// writes, and a disk would make every commit cost milliseconds).
inline const std::string& ScratchDir() {
    static const std::string dir = [] {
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

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

struct TableFiles {
    std::string dbf, memo, cdx;
};

// Writes the three files of `data`; false when the input is too short.
inline bool WriteTable(const uint8_t* data, size_t size, TableFiles* files) {
    if (size < 8) return false;
    auto length = [](const uint8_t* p) {
        return size_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                      uint32_t(p[3]) << 24);
    };
    size_t dbfSize = length(data), memoSize = length(data + 4);
    data += 8;
    size -= 8;
    dbfSize = dbfSize < size ? dbfSize : size;
    memoSize = memoSize < size - dbfSize ? memoSize : size - dbfSize;
    const std::string& dir = ScratchDir();
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::remove(entry.path());
    }
    *files = {dir + "/FUZZ.DBF", dir + "/FUZZ.FPT", dir + "/FUZZ.CDX"};
    WriteFile(files->dbf, data, dbfSize);
    WriteFile(files->memo, data + dbfSize, memoSize);
    WriteFile(files->cdx, data + dbfSize + memoSize, size - dbfSize - memoSize);
    return true;
}

}  // namespace fuzz
