// Conversion between the stand-in's wide paths and the file system's bytes.
// Internal to the Windows stand-in.
//
// Wide text is encoded as UTF-8; U+DC80..U+DCFF stand for single bytes that
// are not valid UTF-8, so any byte path survives a round trip.
//
// Thread safety: pure functions.
#pragma once

#include <string>

namespace win_detail {

// false when the text holds a character that cannot be encoded (a lone
// surrogate outside U+DC80..U+DCFF, a value above U+10FFFF or a zero).
bool wide_to_bytes(const wchar_t* text, std::string* out);
std::wstring bytes_to_wide(const std::string& bytes);

// The Windows error code for an errno value.
unsigned long error_from_errno(int err);

}  // namespace win_detail
