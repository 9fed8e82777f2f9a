// The temporary directory and temporary file names.
//
// The stand-in's temporary directory is the system's temporary folder
// (pv/user_folders.h: TMPDIR when it is set and not empty, else "/tmp"); it
// is reported with a trailing '/'.
//
// Thread safety: all functions may be called from any thread (TMPDIR must not
// be changed while another thread reads it).
#pragma once

#include "win/win_types.h"

// Copies the temporary directory into buffer (length in wide characters,
// terminating zero included) and returns its length without the zero. When
// the buffer is too small, returns the length needed including the zero and
// leaves the buffer unchanged (last error ERROR_INSUFFICIENT_BUFFER). 0 on
// failure.
DWORD GetTempPathW(DWORD buffer_length, LPWSTR buffer);

// Forms path + up to three characters of prefix + the unique number in upper
// case hexadecimal + ".TMP" into name (at least MAX_PATH wide characters).
// With a non-zero unique number the name is formed only: the file is neither
// created nor tested, and the number's low 16 bits are used. With 0 a number
// is chosen and the file is created empty (exclusively, so an existing name or
// symbolic link is never reused). Returns the number used, 0 on failure.
UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name);
