// Files: create or open a file, write to it, close it, rename and delete.
//
// The stand-in maps these calls onto POSIX file descriptors. Paths are wide
// text; they are converted to the file system's UTF-8 bytes (bytes that are
// not valid UTF-8 round-trip through U+DC80..U+DCFF). Failures return the
// documented failure value and set the calling thread's last error
// (GetLastError) to one of the ERROR_ codes below.
//
// Dispositions as the stand-in implements them:
//   CREATE_NEW         create; fail with ERROR_FILE_EXISTS when the name exists,
//                      also when it is a symbolic link (the link is never followed)
//   CREATE_ALWAYS      create or truncate (follows a symbolic link)
//
// With write access (and any disposition but CREATE_NEW) the name must be a
// regular file or a new name in an existing folder; a symbolic link is
// followed to its file. A folder, a device, a FIFO or a socket gives
// ERROR_ACCESS_DENIED without being opened, a new name in a missing folder
// ERROR_PATH_NOT_FOUND.
//   OPEN_EXISTING      open; fail with ERROR_FILE_NOT_FOUND when missing
//   OPEN_ALWAYS        open or create
//   TRUNCATE_EXISTING  open and truncate; fail when missing
//
// Thread safety: all functions may be called from any thread; one handle must
// not be written from two threads at once.
#pragma once

#include <cstdint>

#include "win/win_types.h"

typedef const void* LPCVOID;
typedef DWORD* LPDWORD;
// Position of a lock (and, on the real system, of overlapped transfers).
struct _OVERLAPPED {
    std::uintptr_t Internal = 0, InternalHigh = 0;
    DWORD Offset = 0, OffsetHigh = 0;
    HANDLE hEvent = nullptr;
};
typedef _OVERLAPPED OVERLAPPED;
typedef _OVERLAPPED* LPOVERLAPPED;
struct _SECURITY_ATTRIBUTES;
typedef _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

// Access rights.
enum : DWORD {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
    FILE_WRITE_DATA = 0x0002u,
    FILE_READ_DATA = 0x0001u,
};
// Share modes (accepted and ignored: POSIX has no mandatory sharing).
enum : DWORD { FILE_SHARE_READ = 1u, FILE_SHARE_WRITE = 2u, FILE_SHARE_DELETE = 4u };
// Creation dispositions.
enum : DWORD {
    CREATE_NEW = 1u,
    CREATE_ALWAYS = 2u,
    OPEN_EXISTING = 3u,
    OPEN_ALWAYS = 4u,
    TRUNCATE_EXISTING = 5u,
};
// Attributes (accepted and ignored).
enum : DWORD { FILE_ATTRIBUTE_NORMAL = 0x80u, FILE_ATTRIBUTE_TEMPORARY = 0x100u };
// MoveFileExW flags.
enum : DWORD { MOVEFILE_REPLACE_EXISTING = 1u };

// Error codes the stand-in reports. An errno value without a Windows match is
// reported as 0x20000000 | errno (the application-defined code range).
enum : DWORD {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_WRITE_FAULT = 29,
    ERROR_HANDLE_DISK_FULL = 39,
    ERROR_LOCK_VIOLATION = 33,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BUFFER_OVERFLOW = 111,
    ERROR_DISK_FULL = 112,
    ERROR_INSUFFICIENT_BUFFER = 122,
    ERROR_INVALID_NAME = 123,
    ERROR_DIRECTORY = 267,
    ERROR_FILENAME_EXCED_RANGE = 206,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_CANT_RESOLVE_FILENAME = 1921,
};

// Opens or creates name; INVALID_HANDLE_VALUE on failure.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share_mode, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags_and_attributes, HANDLE template_file);
// Writes all bytes (retrying short writes); *written receives the count
// written, also on failure. overlapped must be null.
BOOL WriteFile(HANDLE file, LPCVOID data, DWORD bytes, LPDWORD written, LPOVERLAPPED overlapped);
// LockFileEx flags.
enum : DWORD { LOCKFILE_FAIL_IMMEDIATELY = 1u, LOCKFILE_EXCLUSIVE_LOCK = 2u };
// Advisory lock on an open file, between processes and between handles of one
// process. The stand-in locks the whole file whatever the range (a flock on
// the descriptor): callers lock a dedicated lock file as a whole. Without
// LOCKFILE_EXCLUSIVE_LOCK the lock is shared; with LOCKFILE_FAIL_IMMEDIATELY a
// held lock gives FALSE (ERROR_LOCK_VIOLATION) instead of waiting.
// overlapped must not be null (as on the real system).
BOOL LockFileEx(HANDLE file, DWORD flags, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                LPOVERLAPPED overlapped);
BOOL UnlockFileEx(HANDLE file, DWORD reserved, DWORD bytes_low, DWORD bytes_high,
                  LPOVERLAPPED overlapped);

// Closes a handle from CreateFileW. FALSE when the handle is invalid or the
// system reports a failure on close (the data may then not be stored).
BOOL CloseHandle(HANDLE handle);
// Renames existing to target. With MOVEFILE_REPLACE_EXISTING an existing
// target is replaced in one step; a symbolic link at target is followed and
// the file it points to replaced (the link stays), so existing must be in
// that file's folder. A folder, a device or a FIFO at target is refused with
// ERROR_ACCESS_DENIED. Without the flag any existing target, a link included,
// gives ERROR_ALREADY_EXISTS.
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
// Deletes the file (a symbolic link itself, not what it points to).
BOOL DeleteFileW(LPCWSTR name);
