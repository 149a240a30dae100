#pragma once
// A fresh temporary directory for one test, removed with everything in it.

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace xbase_test {

class TempDir {
  public:
    // In the system's temporary folder, or under `parent` when it is a folder.
    explicit TempDir(const std::string& parent = std::string()) {
        std::error_code ec;
        const std::filesystem::path base =
            !parent.empty() && std::filesystem::is_directory(parent, ec)
                ? std::filesystem::path(parent)
                : std::filesystem::temp_directory_path();
        std::string pattern = (base / "xbase-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace xbase_test
