#include "xbase/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

namespace xbase {

namespace {

// Fault injection: the number of state-changing calls allowed before every
// further one fails; negative when off.
std::atomic<int64_t> gWriteBudget{-1};
std::atomic<int64_t> gWritesDone{0};
// Test hooks: the observer of changes, and the bytes files may still grow by
// (negative: no limit).
std::atomic<File::Observer*> gObserver{nullptr};
std::atomic<int64_t> gGrowthLeft{-1};
// Test hook: the end of the names of files whose syncs fail; empty when off.
std::mutex gFailingSyncsMutex;
std::string gFailingSyncs;

bool SyncFails(const std::string& path) {
    std::lock_guard<std::mutex> lock(gFailingSyncsMutex);
    return !gFailingSyncs.empty() && path.size() >= gFailingSyncs.size() &&
           path.compare(path.size() - gFailingSyncs.size(), gFailingSyncs.size(), gFailingSyncs) ==
               0;
}

// Counts one state-changing call; false when the injected failure applies.
bool AllowWrite() {
    int64_t done = gWritesDone.fetch_add(1) + 1;
    int64_t budget = gWriteBudget.load();
    return budget < 0 || done <= budget;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

Status ErrnoError(const std::string& path, const char* what, int err) {
    return Status::IoError(BaseName(path) + ": " + what + ": " + std::strerror(err));
}

Status InjectedError(const std::string& path, const char* what) {
    return Status::IoError(BaseName(path) + ": " + what + ": write failure injected by test");
}

File::Observer* CurrentObserver() {
    return gObserver.load();
}

// Takes `bytes` from what the growth limit allows; false when it cannot.
bool TakeGrowth(int64_t bytes) {
    int64_t left = gGrowthLeft.load();
    while (left >= 0) {
        if (bytes > left) return false;
        if (gGrowthLeft.compare_exchange_weak(left, left - bytes)) return true;
    }
    return true;
}

}  // namespace

File::~File() {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
}

Status File::CheckPath(const std::string& path) {
    if (path.find('\0') == std::string::npos) return Status::Ok();
    return Status::Error(BaseName(path.substr(0, path.find('\0'))) +
                         ": the path holds a NUL byte, which no file name can");
}

Status File::Open(const std::string& path, Mode mode, std::unique_ptr<File>* out) {
    out->reset();
    XBASE_RETURN_IF_ERROR(CheckPath(path));
    // Opened without waiting: a pipe or a device in a file's place would
    // otherwise block the open until something writes to it. What is not a
    // regular file is refused below, before anything reads from it.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::ReadOnly:
            flags |= O_RDONLY;
            break;
        case Mode::ReadWrite:
            flags |= O_RDWR;
            break;
        case Mode::CreateNew:
            flags |= O_RDWR | O_CREAT | O_EXCL;
            break;
        case Mode::Replace:
            flags |= O_RDWR | O_CREAT | O_TRUNC;
            break;
    }
    if ((mode == Mode::CreateNew || mode == Mode::Replace) && !AllowWrite()) {
        return InjectedError(path, "cannot create");
    }
    const bool creating = mode == Mode::CreateNew || mode == Mode::Replace;
    const bool existed = creating && CurrentObserver() && Exists(path);
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return ErrnoError(path, creating ? "cannot create" : "cannot open", errno);
    }
    if (creating && CurrentObserver()) {
        if (existed) {
            CurrentObserver()->Resized(path, 0);
        } else {
            CurrentObserver()->Created(path);
        }
    }
    struct stat st;
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Status::NotOurFile(BaseName(path) + ": not a regular file");
    }
    // Reads and writes of a regular file wait as usual.
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out->reset(new File(path, fd));
    return Status::Ok();
}

std::string File::name() const {
    return BaseName(path_);
}

Status File::Fail(const char* what) const {
    return ErrnoError(path_, what, errno);
}

Status File::Read(uint64_t offset, void* buffer, size_t size) const {
    size_t got = 0;
    XBASE_RETURN_IF_ERROR(ReadSome(offset, buffer, size, &got));
    if (got != size) {
        return Status::Error(name() + ": unexpected end of file reading " + std::to_string(size) +
                             " bytes at offset " + std::to_string(offset));
    }
    return Status::Ok();
}

Status File::ReadSome(uint64_t offset, void* buffer, size_t size, size_t* got) const {
    if (const char* mapped = MappedAt(offset, size)) {
        std::memcpy(buffer, mapped, size);
        *got = size;
        return Status::Ok();
    }
    return ReadSomeDirect(offset, buffer, size, got);
}

Status File::ReadSomeDirect(uint64_t offset, void* buffer, size_t size, size_t* got) const {
    char* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("read error");
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    *got = done;
    return Status::Ok();
}

Status File::Write(uint64_t offset, const void* buffer, size_t size) {
    if (!AllowWrite()) return InjectedError(path_, "write error");
    if (mapWritable_ && offset <= mapSize_ && size <= mapSize_ - offset) {
        std::memcpy(const_cast<char*>(map_) + offset, buffer, size);
        if (CurrentObserver()) CurrentObserver()->Wrote(path_, offset, buffer, size);
        return Status::Ok();
    }
    return Pwrite(offset, buffer, size);
}

Status File::WriteThrough(uint64_t offset, const void* buffer, size_t size) {
    if (!AllowWrite()) return InjectedError(path_, "write error");
    return Pwrite(offset, buffer, size);
}

Status File::Pwrite(uint64_t offset, const void* buffer, size_t size) {
    const char* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd_, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail("write error");
        }
        done += static_cast<size_t>(n);
    }
    if (CurrentObserver()) CurrentObserver()->Wrote(path_, offset, buffer, size);
    return Status::Ok();
}

Status File::EndOfData(uint64_t from, uint64_t to, uint64_t* end) const {
    std::vector<char> buffer(size_t(1) << 16);
    while (to > from) {
        const uint64_t start = to - std::min<uint64_t>(to - from, buffer.size());
        XBASE_RETURN_IF_ERROR(Read(start, buffer.data(), size_t(to - start)));
        size_t n = size_t(to - start);
        while (n > 0 && buffer[n - 1] == 0) --n;
        if (n > 0) {
            *end = start + n;
            return Status::Ok();
        }
        to = start;
    }
    *end = from;
    return Status::Ok();
}

Status File::Size(uint64_t* size) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail("cannot read size");
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
}

Status File::State(uint64_t* size, Modified* modified) const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail("cannot read the file's state");
    *size = static_cast<uint64_t>(st.st_size);
    modified->seconds = st.st_mtim.tv_sec;
    modified->nanoseconds = static_cast<uint32_t>(st.st_mtim.tv_nsec);
    return Status::Ok();
}

void File::WaitPastModification(const Modified& modified) {
    // The file clock is the coarse real-time clock; a step lasts a timer
    // tick (1 to 10 ms). A clock set back by more than that is not waited
    // for: changes then show earlier times, which differ all the same.
    auto past = [&] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now.tv_sec > modified.seconds ||
               (now.tv_sec == modified.seconds && uint32_t(now.tv_nsec) > modified.nanoseconds);
    };
    for (int waited = 0; !past() && waited < 20; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Status File::SetModified(const std::string& path, const Modified& modified) {
    XBASE_RETURN_IF_ERROR(CheckPath(path));
    const timespec times[2] = {{0, UTIME_OMIT}, {modified.seconds, long(modified.nanoseconds)}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        return ErrnoError(path, "cannot set the modification time", errno);
    }
    return Status::Ok();
}

Status File::Truncate(uint64_t size) {
    if (!AllowWrite()) return InjectedError(path_, "cannot truncate");
    if (map_ != nullptr && mapSize_ > size) Unmap();  // no page of the map may lie past the end
    int rc;
    do {
        rc = ::ftruncate(fd_, static_cast<off_t>(size));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Fail("cannot truncate");
    if (CurrentObserver()) CurrentObserver()->Resized(path_, size);
    return Status::Ok();
}

Status File::Sync() {
    if (SyncFails(path_)) return ErrnoError(path_, "cannot flush to disk", EIO);
    int rc;
    do {
        rc = ::fdatasync(fd_);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Fail("cannot flush to disk");
    if (CurrentObserver()) CurrentObserver()->Synced(path_);
    return Status::Ok();
}

void File::StartWriteback(uint64_t offset, uint64_t size) {
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(size),
                            SYNC_FILE_RANGE_WRITE);
}

Status File::CheckLinked() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return Fail("cannot read the file's state");
    if (st.st_nlink == 0) {
        return Status::Error(name() +
                             ": the file has been deleted since it was opened (was its folder "
                             "removed?); nothing more can be saved in it");
    }
    return Status::Ok();
}

Status File::LockExclusive() {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however long it grows
    int rc;
    do {
        rc = ::fcntl(fd_, F_OFD_SETLK, &lock);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno == EAGAIN || errno == EACCES) {
            return Status::InUse(name() + ": is in use by another program");
        }
        return Fail("cannot lock");
    }
    return Status::Ok();
}

Status File::Map(uint64_t size) {
    Unmap();
    if (size == 0) return Status::Ok();
    void* p =
        ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED | MAP_POPULATE, fd_, 0);
    if (p == MAP_FAILED) return Fail("cannot map");
    map_ = static_cast<const char*>(p);
    mapSize_ = size;
    return Status::Ok();
}

Status File::MapWritableFor(uint64_t end, uint64_t* fileSize, bool* extended) {
    if (mapWritable_ && mapSize_ >= end) return Status::Ok();
    constexpr uint64_t kMinGrowth = 1 << 20;
    const uint64_t needed = std::max(end, *fileSize);
    uint64_t capacity = needed;
    if (end > *fileSize) {
        capacity = end + std::max(kMinGrowth, end / 8);
        capacity = (capacity + 0xFFFF) & ~uint64_t(0xFFFF);
    }
    Status s = MapWritable(capacity);
    if (!s.ok() && capacity > needed) {
        // No room for growing ahead: grow by what this write needs.
        capacity = needed;
        s = MapWritable(capacity);
    }
    XBASE_RETURN_IF_ERROR(s);
    if (capacity > *fileSize) {
        *fileSize = capacity;
        *extended = true;
    }
    return Status::Ok();
}

Status File::Reserve(uint64_t capacity) {
    uint64_t size = 0;
    XBASE_RETURN_IF_ERROR(Size(&size));
    if (capacity <= size) return Status::Ok();
    if (!AllowWrite()) return InjectedError(path_, "cannot extend");
    int rc = ENOSPC;
    if (TakeGrowth(int64_t(capacity - size))) {
        do {
            rc = ::posix_fallocate(fd_, static_cast<off_t>(size),
                                   static_cast<off_t>(capacity - size));
        } while (rc == EINTR);
    }
    if (rc != 0) {
        // A failed reservation may have grown the file part of the way.
        uint64_t now = size;
        if (Size(&now).ok() && now > size) (void)::ftruncate(fd_, static_cast<off_t>(size));
        errno = rc;
        return Fail("cannot extend");
    }
    if (CurrentObserver()) CurrentObserver()->Resized(path_, capacity);
    return Status::Ok();
}

Status File::MapWritable(uint64_t capacity) {
    if (capacity == 0) {
        Unmap();
        return Status::Ok();
    }
    XBASE_RETURN_IF_ERROR(Reserve(capacity));
    if (mapWritable_) {
        // Growing keeps the pages already mapped.
        if (capacity > mapSize_) {
            void* p = ::mremap(const_cast<char*>(map_), static_cast<size_t>(mapSize_),
                               static_cast<size_t>(capacity), MREMAP_MAYMOVE);
            if (p == MAP_FAILED) return Fail("cannot map");
            map_ = static_cast<const char*>(p);
            mapSize_ = capacity;
        }
        return Status::Ok();
    }
    // A read-only map being replaced is kept until the file closes: changing
    // or dropping its populated pages costs time per page, in the middle of
    // the first write. The new map fills as pages are touched.
    const bool replacing = map_ != nullptr;
    if (replacing) {
        retired_.emplace_back(map_, mapSize_);
        map_ = nullptr;
        mapSize_ = 0;
    }
    // A first map is populated at once: a walk in index order touches the
    // table's pages at random, and one fault per page costs more than mapping
    // them in a batch.
    void* p = ::mmap(nullptr, static_cast<size_t>(capacity), PROT_READ | PROT_WRITE,
                     MAP_SHARED | (replacing ? 0 : MAP_POPULATE), fd_, 0);
    if (p == MAP_FAILED) return Fail("cannot map");
    map_ = static_cast<const char*>(p);
    mapSize_ = capacity;
    mapWritable_ = true;
    return Status::Ok();
}

void File::ReleaseResidentPages() {
    if (map_ != nullptr) ::madvise(const_cast<char*>(map_), size_t(mapSize_), MADV_DONTNEED);
    for (const auto& [data, size] : retired_)
        ::madvise(const_cast<char*>(data), size_t(size), MADV_DONTNEED);
}

void File::Unmap() {
    if (map_ != nullptr) ::munmap(const_cast<char*>(map_), static_cast<size_t>(mapSize_));
    for (const auto& [data, size] : retired_) ::munmap(const_cast<char*>(data), size_t(size));
    retired_.clear();
    map_ = nullptr;
    mapSize_ = 0;
    mapWritable_ = false;
}

bool File::Exists(const std::string& path) {
    struct stat st;
    return CheckPath(path).ok() && ::stat(path.c_str(), &st) == 0;
}

bool File::IsRegularFile(const std::string& path) {
    struct stat st;
    return CheckPath(path).ok() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Status File::Rename(const std::string& from, const std::string& to) {
    XBASE_RETURN_IF_ERROR(CheckPath(from));
    XBASE_RETURN_IF_ERROR(CheckPath(to));
    if (!AllowWrite()) return InjectedError(from, "cannot rename");
    if (::rename(from.c_str(), to.c_str()) != 0) {
        return ErrnoError(from, ("cannot rename to " + BaseName(to)).c_str(), errno);
    }
    if (CurrentObserver()) CurrentObserver()->Renamed(from, to);
    return Status::Ok();
}

Status File::Remove(const std::string& path) {
    XBASE_RETURN_IF_ERROR(CheckPath(path));
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Status::Ok();
    if (!AllowWrite()) return InjectedError(path, "cannot delete");
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        return ErrnoError(path, "cannot delete", errno);
    }
    if (CurrentObserver()) CurrentObserver()->Removed(path);
    return Status::Ok();
}

Status File::SyncDirectory(const std::string& path) {
    XBASE_RETURN_IF_ERROR(CheckPath(path));
    std::string dir = DirName(path);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrnoError(dir, "cannot open directory", errno);
    int rc;
    do {
        rc = ::fsync(fd);
    } while (rc != 0 && errno == EINTR);
    int err = errno;
    ::close(fd);
    // Some file systems cannot sync a directory; that is not a failure of ours.
    if (rc != 0 && err != EINVAL && err != EROFS) return ErrnoError(dir, "cannot flush", err);
    if (CurrentObserver()) CurrentObserver()->DirectorySynced(dir);
    return Status::Ok();
}

Status File::SyncTogether(const std::vector<std::function<Status()>>& syncs) {
    std::vector<Status> results(syncs.size());
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < syncs.size(); ++i) {
        try {
            helpers.emplace_back([&results, &syncs, i] { results[i] = syncs[i](); });
        } catch (const std::system_error&) {
            results[i] = syncs[i]();  // no thread to be had: one after another
        }
    }
    if (!syncs.empty()) results[0] = syncs[0]();
    for (std::thread& helper : helpers) helper.join();
    for (const Status& result : results) XBASE_RETURN_IF_ERROR(result);
    return Status::Ok();
}

void File::FailWritesAfter(int64_t n) {
    gWritesDone.store(0);
    gWriteBudget.store(n);
}

void File::FailSyncsOf(const std::string& nameEnd) {
    std::lock_guard<std::mutex> lock(gFailingSyncsMutex);
    gFailingSyncs = nameEnd;
}

int64_t File::WritesDone() {
    return gWritesDone.load();
}

void File::SetObserver(Observer* observer) {
    gObserver.store(observer);
}

void File::LimitGrowth(int64_t bytes) {
    gGrowthLeft.store(bytes);
}

}  // namespace xbase
