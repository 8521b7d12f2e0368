// POSIX: open(2) that is retried when a signal interrupts it and never leaks its descriptor into
// a program the client starts (close-on-exec).
#pragma once

#include <cerrno>

#include <fcntl.h>
#include <sys/types.h>

namespace qm::os {

inline int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace qm::os
