// Private-profile ("ini") files: read and write one key of a section.
//
// File syntax: a line "[name]" opens a section; lines "key=value" follow.
// Section and key names are matched without regard to ASCII case and without
// the blanks around them; a value is the text after the first "=" up to the end
// of the line, without surrounding blanks (and without one pair of matching
// quotes around it). Lines starting with ";" are comments. Both "\r\n" and
// "\n" line ends are read; a file keeps the line ends it has, a new file gets
// "\r\n". Text is single-byte; nothing is converted.
//
// Writing a key replaces its line in place or appends it after the last entry
// of its section; the section (at the end of the file) and the file are made
// as needed, the directory is not. Every write replaces the whole file
// atomically: the new contents go to a temporary file in the same directory,
// which is flushed and then renamed over the old one, so a crash or a failed
// write leaves either the old or the new file, never a partial one. A symbolic
// link at the path is kept: the file it points to is replaced. A folder, a
// device, a FIFO or a socket under the name (or at the end of the link) is
// refused with ERROR_ACCESS_DENIED before anything is read or written; a new
// name in a missing folder gives ERROR_PATH_NOT_FOUND.
//
// Nothing is cached; every call reads the file from disk. Failures return the
// documented value and set the thread's last error (GetLastError).
//
// Thread safety: calls may come from any thread. Two concurrent writers of the
// same file do not corrupt it, but one of the two updates may be lost
// (read-modify-rename without a lock).
#pragma once

#include <string>

#include "win/win_types.h"

typedef int INT;

// Copies the value of key in section into buffer (at most size - 1
// characters, always terminated) and returns the number copied. When the file,
// the section or the key is missing, copies default_text instead (nullptr
// counts as ""). An empty value copies nothing and returns 0. A null section or
// key (the platform's name enumeration) is not provided: it returns 0 with an
// empty buffer. A null buffer or size 0 returns 0.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_text, LPSTR buffer,
                               DWORD size, LPCSTR file);

// Writes key=value into section, as described above. A null value removes
// the key; a null key removes the section with all its keys; a null section
// is an error (ERROR_INVALID_PARAMETER) unless key and value are null too,
// which (as the flush request of the platform) succeeds without effect.
// Removing what does not exist succeeds without touching the file. TRUE when
// the file on disk holds the change.
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// The value of key as a non-negative decimal number: leading blanks skipped,
// digits up to the first other character. default_value when the key is
// missing or its value is empty; 0 when the value is not a number or negative.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file);

// The readers above take a file they cannot read (no permission, a
// directory, a device, larger than 16 MiB) for a missing one. This names the
// reason, for callers that must tell the user: "" when file is readable or
// does not exist (a missing file is an empty profile), else the reason
// ("Permission denied", "it is a directory", ...).
std::string ProfileReadProblem(LPCSTR file);
