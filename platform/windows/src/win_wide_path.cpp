/*
 * Translates between wide paths and file system bytes, and from errno values to Windows error
 * codes. Decoding never fails, because each byte that is not part of valid UTF-8 becomes one
 * escape character; encoding turns those escapes back into the same bytes but can refuse other
 * input.
 */
#include "win_wide_path.h"

#include <cerrno>

#include "win/win_file.h"

namespace win_detail {

bool wide_to_bytes(const wchar_t* text, std::string* out) {
    out->clear();
    if (text == nullptr) return false;
    for (const wchar_t* p = text; *p != 0; ++p) {
        const auto c = static_cast<unsigned long>(*p);
        // Has to come before the surrogate test below, which covers this range too and would
        // refuse the escapes. U+DCFF becomes the byte 0xFF.
        if (c >= 0xDC80 && c <= 0xDCFF) {
            out->push_back(static_cast<char>(c - 0xDC00));
        } else if (c < 0x80) {
            out->push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // U+00E9 gives C3 A9.
            out->push_back(static_cast<char>(0xC0 | (c >> 6)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // On failure out keeps what was converted up to this character, so callers must go by
            // the result.
            return false;
        } else if (c < 0x10000) {
            // U+20AC gives E2 82 AC.
            out->push_back(static_cast<char>(0xE0 | (c >> 12)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c <= 0x10FFFF) {
            out->push_back(static_cast<char>(0xF0 | (c >> 18)));
            out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            return false;
        }
    }
    return true;
}

std::wstring bytes_to_wide(const std::string& bytes) {
    std::wstring out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b = s[i];
        // Stays 0 for a byte that cannot start a sequence, such as 0x80 or 0xFF, which sends it to
        // the escape branch.
        int len = 0;
        unsigned long c = 0;
        unsigned long min = 0;
        if (b < 0x80) {
            len = 1;
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
            c = b & 0x1F;
            min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            c = b & 0x0F;
            min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            c = b & 0x07;
            min = 0x10000;
        }
        // The length check comes first so that the loop never reads past the end when a sequence
        // is cut short.
        bool ok = len > 0 && i + static_cast<std::size_t>(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // min rejects overlong forms: C0 AF decodes to 0x2F, below 0x80, and becomes U+DCC0
        // U+DCAF. Encoded surrogates are rejected because ED B2 80 would decode to U+DC80 and be
        // mistaken for the escape of the single byte 0x80.
        if (ok && len > 1 && (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
        if (!ok) {
            // ASCII bytes always pass, so b is at least 0x80 here. Just this one byte is consumed,
            // and decoding resumes at the next.
            out.push_back(static_cast<wchar_t>(0xDC00 + b));
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += static_cast<std::size_t>(len);
    }
    return out;
}

unsigned long error_from_errno(int err) {
    switch (err) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EIO:
            return ERROR_WRITE_FAULT;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return ERROR_DISK_FULL;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        default:
            // Bit 29 marks application-defined codes in Windows, so an unmapped errno cannot pass
            // for a system error and stays readable in the low bits: 32 gives 0x20000020.
            return 0x20000000ul | static_cast<unsigned long>(err);
    }
}

}  // namespace win_detail
