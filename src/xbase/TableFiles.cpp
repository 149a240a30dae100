#include "xbase/TableFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "xbase/Ascii.h"
#include "xbase/File.h"

namespace xbase {

namespace {

// Links lead at most this far; more is a loop.
constexpr int kMaxLinks = 40;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path of `name` in the directory of `path`, written the way `path` is.
std::string Beside(const std::string& path, const std::string& name) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

// The file beside the table with the table's base name and `extension`.
Status Sibling(const std::string& table, const char* extension, std::string* path) {
    std::string base = NameOf(table);
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.resize(dot);
    std::string wanted = base + "." + extension;
    std::string found;
    XBASE_RETURN_IF_ERROR(TableFiles::FindIgnoringCase(DirectoryOf(table), wanted, &found));
    if (found.empty()) {
        wanted = AsciiUpper(wanted);
        found = Beside(table, wanted);
    } else {
        found = Beside(table, NameOf(found));
    }
    *path = std::move(found);
    return Status::Ok();
}

}  // namespace

Status TableFiles::FindIgnoringCase(const std::string& directory, std::string_view name,
                                    std::string* found) {
    found->clear();
    XBASE_RETURN_IF_ERROR(File::CheckPath(directory));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(directory.c_str()), ::closedir);
    if (!dir) {
        // A folder that cannot be listed holds nothing we can find.
        if (errno == ENOENT || errno == ENOTDIR) return Status::Ok();
        return Status::Error(directory + ": cannot list the folder: " + std::strerror(errno));
    }
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (SameIgnoringCase(entry->d_name, name)) matches.emplace_back(entry->d_name);
    }
    if (matches.size() > 1) {
        std::string names;
        for (const std::string& m : matches) names += (names.empty() ? "" : " and ") + m;
        return Status::Error(std::string(name) + ": " + names +
                             " differ only in case; which one is meant cannot be told");
    }
    if (!matches.empty()) *found = (directory == "/" ? "/" : directory + "/") + matches[0];
    return Status::Ok();
}

bool TableFiles::IsLink(const std::string& path) {
    struct stat st;
    return File::CheckPath(path).ok() && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool TableFiles::Taken(const std::string& path) {
    struct stat st;
    return !File::CheckPath(path).ok() || ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

Status TableFiles::FollowLinks(const std::string& path, std::string* target, bool* missing) {
    XBASE_RETURN_IF_ERROR(File::CheckPath(path));
    std::string at = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return Status::Error(NameOf(at) +
                                     ": cannot look at the file: " + std::strerror(errno));
            }
            *target = at;
            *missing = true;
            return Status::Ok();
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = at;
            *missing = false;
            return Status::Ok();
        }
        std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) {
            return Status::Error(NameOf(at) + ": cannot read the link: " + std::strerror(errno));
        }
        std::string next(link.data(), size_t(n));
        at = next.empty() || next[0] == '/' ? next : Beside(at, next);
    }
    return Status::Error(NameOf(path) + ": too many symbolic links (a loop?)");
}

Status TableFiles::Resolve(const std::string& tablePath, TableFiles* out) {
    XBASE_RETURN_IF_ERROR(File::CheckPath(tablePath));
    TableFiles f;
    f.table_ = tablePath;
    XBASE_RETURN_IF_ERROR(Sibling(tablePath, "FPT", &f.memo_));
    XBASE_RETURN_IF_ERROR(Sibling(tablePath, "CDX", &f.index_));
    bool missing = false;
    XBASE_RETURN_IF_ERROR(FollowLinks(f.table_, &f.tableTarget_, &missing));
    XBASE_RETURN_IF_ERROR(FollowLinks(f.memo_, &f.memoTarget_, &missing));
    XBASE_RETURN_IF_ERROR(FollowLinks(f.index_, &f.indexTarget_, &missing));
    *out = std::move(f);
    return Status::Ok();
}

Status TableFiles::WriteWhole(const std::string& target, std::string_view bytes) {
    // A name of its own beside the target, made here: a file that happens to
    // bear the name (someone else's, where a link leads) is never truncated.
    std::string fresh = target + ".new";
    for (int n = 2; Taken(fresh) && n <= 20; ++n) fresh = target + ".new" + std::to_string(n);
    {
        std::unique_ptr<File> file;
        XBASE_RETURN_IF_ERROR(File::Open(fresh, File::Mode::CreateNew, &file));
        Status s = file->Write(0, bytes.data(), bytes.size());
        if (s.ok()) s = file->Sync();
        if (!s.ok()) {
            file.reset();
            (void)File::Remove(fresh);
            return s;
        }
    }
    XBASE_RETURN_IF_ERROR(File::Rename(fresh, target));
    return File::SyncDirectory(target);
}

}  // namespace xbase
