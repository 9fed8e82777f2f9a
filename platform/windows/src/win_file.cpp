#include "win/win_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "win/win_module.h"
#include "win_wide_path.h"
#include "win_write_target.h"

namespace {

// A handle is the descriptor plus one, so no valid handle is null or
// INVALID_HANDLE_VALUE.
HANDLE handle_from_fd(int fd) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}
int fd_from_handle(HANDLE h) {
    const auto v = reinterpret_cast<std::intptr_t>(h);
    // Turns away null and negative values, INVALID_HANDLE_VALUE among them; the upper bound keeps
    // the narrowing to int exact.
    if (v <= 0 || v > 0x7fffffff) return -1;
    return static_cast<int>(v - 1);
}

void fail_errno(int err) {
    SetLastError(static_cast<DWORD>(win_detail::error_from_errno(err)));
}

bool path_bytes(LPCWSTR name, std::string* out) {
    // An empty result is refused as well, so callers get a non-empty path or an error already set.
    if (!win_detail::wide_to_bytes(name, out) || out->empty()) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    return true;
}

// The descriptor of a handle to lock or unlock; -1 with the last error set
// for an invalid handle or a missing OVERLAPPED.
int lock_fd(HANDLE file, LPOVERLAPPED overlapped) {
    const int fd = fd_from_handle(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    if (overlapped == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    return fd;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD /*share_mode*/,
                   LPSECURITY_ATTRIBUTES /*security*/, DWORD disposition,
                   DWORD /*flags_and_attributes*/, HANDLE /*template_file*/) {
    std::string path;
    if (!path_bytes(name, &path)) return INVALID_HANDLE_VALUE;
    const bool read = (access & (GENERIC_READ | FILE_READ_DATA)) != 0;
    const bool write = (access & (GENERIC_WRITE | FILE_WRITE_DATA)) != 0;
    int flags = O_CLOEXEC;
    if (read && write) {
        flags |= O_RDWR;
    } else if (write) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    switch (disposition) {
        case CREATE_NEW:
            flags |= O_CREAT | O_EXCL | O_NOFOLLOW;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    if ((flags & O_TRUNC) != 0 && !write) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A write into an existing node or a new name: only a regular file or a
    // new name in an existing folder, a link followed to its file. CREATE_NEW
    // neither follows a link nor opens anything that exists.
    if (write && disposition != CREATE_NEW) {
        std::string target;
        if (!win_detail::resolve_write_target(path, &target)) return INVALID_HANDLE_VALUE;
        path = target;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        fail_errno(errno);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return handle_from_fd(fd);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped) {
    // Set first, so a call refused by the checks below reports no bytes.
    if (written != nullptr) *written = 0;
    const int fd = fd_from_handle(file);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped != nullptr || (data == nullptr && bytes > 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const char* p = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < bytes) {
        // write may take only part of the data. If 4096 of 10000 bytes are accepted, the next
        // round starts at offset 4096 with 5904 left.
        const ssize_t n = ::write(fd, p + done, bytes - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail_errno(errno);
            // Bytes written before the error stay in the file, so the partial count is reported.
            if (written != nullptr) *written = done;
            return FALSE;
        }
        // Counted as an error, since retrying without progress could loop forever.
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            if (written != nullptr) *written = done;
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

// The byte range is ignored and the whole file is locked; overlapped must be given but its
// contents are not read. A second lock on the same handle converts the first instead of adding to
// it, so one UnlockFileEx releases it. Without LOCKFILE_FAIL_IMMEDIATELY the call waits.
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD, DWORD, DWORD, LPOVERLAPPED overlapped) {
    const int fd = lock_fd(file, overlapped);
    if (fd < 0) return FALSE;
    const int op = ((flags & LOCKFILE_EXCLUSIVE_LOCK) != 0 ? LOCK_EX : LOCK_SH) |
                   ((flags & LOCKFILE_FAIL_IMMEDIATELY) != 0 ? LOCK_NB : 0);
    int r;
    do {
        r = ::flock(fd, op);
    } while (r != 0 && errno == EINTR);
    if (r != 0) {
        // flock's answer when LOCK_NB is set and another holder is in the way; the separate code
        // lets callers tell a busy file from a real failure.
        if (errno == EWOULDBLOCK)
            SetLastError(ERROR_LOCK_VIOLATION);
        else
            fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL UnlockFileEx(HANDLE file, DWORD, DWORD, DWORD, LPOVERLAPPED overlapped) {
    const int fd = lock_fd(file, overlapped);
    if (fd < 0) return FALSE;
    if (::flock(fd, LOCK_UN) != 0) {
        fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}

// Closing also drops a lock taken with LockFileEx, unless a duplicate of the descriptor is still
// open.
BOOL CloseHandle(HANDLE handle) {
    const int fd = fd_from_handle(handle);
    if (fd < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The descriptor is released even when close reports an error (also on
    // EINTR), so it is never closed twice.
    if (::close(fd) != 0 && errno != EINTR) {
        fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags) {
    std::string from;
    std::string to;
    if (!path_bytes(existing, &from) || !path_bytes(target, &to)) return FALSE;
    if ((flags & MOVEFILE_REPLACE_EXISTING) != 0) {
        // Replacing: a link stays and its file is replaced; a folder, a device
        // or a FIFO under the name is refused.
        std::string resolved;
        if (!win_detail::resolve_write_target(to, &resolved)) return FALSE;
        to = resolved;
    } else {
        // Without the flag an existing target (a link included) is an error.
        // link + unlink would be exclusive, but is not available on every
        // file system; this check and rename leave a small window.
        struct stat st;
        if (::lstat(to.c_str(), &st) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
    }
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR name) {
    std::string path;
    if (!path_bytes(name, &path)) return FALSE;
    // Removes the name only: a symbolic link goes while its target stays, and descriptors already
    // open can still use the data.
    if (::unlink(path.c_str()) != 0) {
        fail_errno(errno);
        return FALSE;
    }
    return TRUE;
}
