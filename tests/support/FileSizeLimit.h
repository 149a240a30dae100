#pragma once
// A disk that refuses writes, for a test: while a FileSizeLimit lives this
// process may write nothing past `bytes` in any file (RLIMIT_FSIZE), and a
// write beyond that fails with EFBIG instead of raising SIGXFSZ. The files
// keep room reserved beyond their ends, so only a limit of 1 byte makes every
// write to them fail.

#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);  // a failed write is enough
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
};
