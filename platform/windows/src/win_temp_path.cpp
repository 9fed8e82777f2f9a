/*
 * Supplies the temporary folder as a wide path and makes file names inside a given folder. The two
 * functions share no state: a caller usually passes the path from the first into the second. With
 * a nonzero number the second only composes a name; with zero it also creates an empty file
 * through CreateFileW, which reserves the name.
 */
#include "win/win_temp_path.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "win/win_file.h"
#include "win/win_module.h"
#include "pv/user_folders.h"
#include "win_wide_path.h"

DWORD GetTempPathW(DWORD buffer_length, LPWSTR buffer) {
    std::string dir = pv::temp_folder();
    if (dir.back() != '/') dir.push_back('/');
    const std::wstring wide = win_detail::bytes_to_wide(dir);
    // Counts the terminator, so a short buffer reports one more than a successful call returns:
    // "/tmp/" needs 6 but returns 5.
    const DWORD needed = static_cast<DWORD>(wide.size()) + 1;
    if (buffer == nullptr || buffer_length < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return needed;
    }
    wide.copy(buffer, wide.size());
    buffer[wide.size()] = L'\0';
    SetLastError(ERROR_SUCCESS);
    return needed - 1;
}

UINT GetTempFileNameW(LPCWSTR path, LPCWSTR prefix, UINT unique, LPWSTR name) {
    if (path == nullptr || name == nullptr || path[0] == L'\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::wstring base = path;
    if (base.back() != L'/') base.push_back(L'/');
    if (prefix != nullptr) {
        for (int i = 0; i < 3 && prefix[i] != L'\0'; ++i) base.push_back(prefix[i]);
    }
    auto form = [&](UINT number, std::wstring* out) {
        wchar_t hex[8];
        // The mask leaves at most four hex digits, so they and the terminator fit in hex.
        std::swprintf(hex, 8, L"%X", number & 0xFFFFu);
        *out = base + hex + L".TMP";
        return out->size() + 1 <= MAX_PATH;
    };
    std::wstring full;
    if (unique != 0) {
        if (!form(unique, &full)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        full.copy(name, full.size());
        name[full.size()] = L'\0';
        SetLastError(ERROR_SUCCESS);
        return unique & 0xFFFFu;
    }
    // Choose a number from the clock and count up until a name can be
    // created exclusively.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    UINT start = static_cast<UINT>(ticks) & 0xFFFFu;
    for (UINT k = 0; k < 0x10000u; ++k) {
        UINT number = (start + k) & 0xFFFFu;
        // Zero is the failure result, so it cannot be a file number; from 0xFFFF the search wraps
        // past 0 to 1.
        if (number == 0) continue;
        if (!form(number, &full)) {
            SetLastError(ERROR_BUFFER_OVERFLOW);
            return 0;
        }
        HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // Only a taken name moves the search on; other failures end it with CreateFileW's
            // error kept.
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            return 0;
        }
        if (!CloseHandle(h)) return 0;
        full.copy(name, full.size());
        name[full.size()] = L'\0';
        SetLastError(ERROR_SUCCESS);
        return number;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return 0;
}
