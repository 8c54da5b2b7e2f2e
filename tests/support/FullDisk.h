#pragma once

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// Every write to a file fails while one of these lives, as on a full disk: the kernel
// refuses any byte past the file size limit, here 0 (EFBIG). Files can still be made,
// renamed and removed, and pipes still take their bytes (see LogPipe for the log).
class FullDisk {
public:
    FullDisk()
    {
        // The kernel also raises SIGXFSZ, which would end the process.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        const rlimit none{0, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

// Standard error (the log) caught in a pipe, which a full disk does not stop, unlike the
// temporary file gtest's own capture writes to. Holds up to the pipe's size (64 KiB).
class LogPipe {
public:
    LogPipe()
    {
        std::fflush(stderr);
        saved_ = ::dup(2);
        if (::pipe2(fds_, O_NONBLOCK) == 0)
            ::dup2(fds_[1], 2);
    }
    ~LogPipe()
    {
        restore();
        ::close(fds_[0]);
    }
    LogPipe(const LogPipe&) = delete;
    LogPipe& operator=(const LogPipe&) = delete;

    // What was logged so far; standard error is its own again.
    std::string text()
    {
        restore();
        char buffer[4096];
        for (ssize_t n; (n = ::read(fds_[0], buffer, sizeof buffer)) > 0;)
            text_.append(buffer, size_t(n));
        return text_;
    }

private:
    void restore()
    {
        if (saved_ < 0)
            return;
        std::fflush(stderr);
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[1]);
        saved_ = -1;
    }

    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::string text_;
};
