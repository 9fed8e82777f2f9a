/*
 * Serialises a rain drop store to a byte sink and uses that to replace one fixed file in the
 * temporary directory. The writer sends a text header and then the records, block by block,
 * through a callback, so the layout does not depend on the destination. The file routine passes a
 * callback that wraps a Windows handle, and it creates, writes and closes a fresh file before
 * renaming it. The store must not change meanwhile, because the header states the record count
 * before any record is written.
 */
#include "rain_emitter/particle_file.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mi_binding/mi_binding.h"
#include "win/win_file.h"
#include "win/win_module.h"
#include "win/win_temp_path.h"

namespace {

constexpr wchar_t kPrefix[] = L"VLR";
// Being non-zero, the number makes GetTempFileNameW only compose the name: it creates no file and
// does not look for an existing one.
constexpr UINT kUniqueNumber = 4711;
// Attempts at finding a free name for the fresh file before giving up.
constexpr int kCreateAttempts = 64;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kLittleEndian = false;
#else
constexpr bool kLittleEndian = true;
#endif

// Writes count records starting at records; on big-endian hosts each float is
// byte-swapped into a scratch buffer first.
bool write_records(const rainDrop* records, std::int32_t count, rainWriteFn write, void* context) {
    const std::size_t bytes = sizeof(rainDrop) * static_cast<std::size_t>(count);
    if (kLittleEndian) return write(context, records, bytes);
    std::vector<unsigned char> le(bytes);
    std::memcpy(le.data(), records, bytes);
    // Every field is a 4-byte float, so the whole buffer can be swapped in steps of four: 1.0f,
    // held as 3F 80 00 00, becomes 00 00 80 3F. The store itself is not altered.
    for (std::size_t i = 0; i < bytes; i += 4) {
        std::swap(le[i], le[i + 3]);
        std::swap(le[i + 1], le[i + 2]);
    }
    return write(context, le.data(), bytes);
}

struct FileSink {
    HANDLE file;
};

bool write_to_file(void* context, const void* data, std::size_t bytes) {
    auto* sink = static_cast<FileSink*>(context);
    DWORD written = 0;
    // A call that succeeds but writes fewer bytes counts as a failure.
    return WriteFile(sink->file, data, static_cast<DWORD>(bytes), &written, nullptr) != FALSE &&
           written == bytes;
}

int last_error() {
    return static_cast<int>(GetLastError());
}

// Creates a new file beside target under a random name that did not exist
// before (exclusive creation, links are not followed). Returns the handle and
// the name, or INVALID_HANDLE_VALUE with the last error set.
HANDLE create_fresh_file(const std::wstring& target, std::wstring* name) {
    std::random_device seed;
    std::mt19937_64 rng((static_cast<std::uint64_t>(seed()) << 32) ^ seed());
    HANDLE h = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        wchar_t suffix[24];
        std::swprintf(suffix, 24, L".%016llX", static_cast<unsigned long long>(rng()));
        *name = target + suffix;
        h = CreateFileW(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
        // Only a name collision leads to another attempt; any other error ends the loop with its
        // code still set for the caller.
        if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return h;
}

}  // namespace

std::size_t rain_particle_header(char* buffer, std::int64_t particles) {
    // The text is 143 characters plus the digits of the count, so even a 19-digit count gives 162
    // and fits the buffer; the value returned by snprintf is then the real length.
    const int n = std::snprintf(buffer, kRainHeaderBufferSize,
                                "Vellarix Particle File;Delimiter=;Version=%d;NumParticles=%lld;"
                                "Layout=3f,3f,1f,1f,1f;"
                                "LayoutDescription=Position,Direction,Mass,DotProd,HiddenLength;",
                                kRainParticleFileVersion, static_cast<long long>(particles));
    return n < 0 ? 0 : static_cast<std::size_t>(n);
}

rainWriteResult rain_write_particles(const rainDropStore& store, rainWriteFn write, void* context) {
    char header[kRainHeaderBufferSize];
    const std::size_t length = rain_particle_header(header, rain_store_count(store));
    if (!write(context, header, length)) return rainWriteResult::header_failed;
    for (const rainDropBlock* b = store.first; b != nullptr; b = b->next) {
        // A block without records has count 0, so skipping it keeps the header's count right.
        if (b->records == nullptr) continue;
        std::int32_t done = 0;
        // The strict comparison leaves the last slice, full or partial, to the write below:
        // 250,000 records go out as 31 slices of 8,000 and one of 2,000, while a block of exactly
        // 8,000 skips the loop.
        while (b->count - done > kRainRecordsPerWrite) {
            if (!write_records(b->records + done, kRainRecordsPerWrite, write, context)) {
                return rainWriteResult::records_failed;
            }
            done += kRainRecordsPerWrite;
        }
        if (b->count > done && !write_records(b->records + done, b->count - done, write, context)) {
            return rainWriteResult::records_failed;
        }
    }
    return rainWriteResult::ok;
}

bool rain_write_particle_file(const rainDropStore& store) {
    wchar_t dir[MAX_PATH];
    const DWORD dir_length = GetTempPathW(MAX_PATH, dir);
    if (dir_length == 0 || dir_length > MAX_PATH) {
        mib::mi_error("GetTempPath failed with error %d.\n", last_error());
        return false;
    }
    wchar_t name[MAX_PATH];
    if (GetTempFileNameW(dir, kPrefix, kUniqueNumber, name) == 0) {
        std::printf("GetTempFileName failed with error %d.\n", last_error());
        return false;
    }
    const std::wstring target = name;

    std::wstring fresh;
    HANDLE file = create_fresh_file(target, &fresh);
    if (file == INVALID_HANDLE_VALUE) {
        mib::mi_error("Could not open file for temporary storage of particles (error %d)\n",
                      last_error());
        return false;
    }

    FileSink sink{file};
    const rainWriteResult written = rain_write_particles(store, write_to_file, &sink);
    if (written != rainWriteResult::ok) {
        // Read before the logging, closing and deleting calls, which may overwrite the thread's
        // last error.
        const int error = last_error();
        if (written == rainWriteResult::header_failed) {
            mib::mi_error("Could not write header of temporary particle file %d.\n", error);
        } else {
            mib::mi_error("Could not write to temporary particle file %d.\n", error);
        }
        // An incomplete file is never put in place; the previous one stays.
        CloseHandle(file);
        DeleteFileW(fresh.c_str());
        return false;
    }
    // The handle was opened without sharing, so it has to be closed before the rename can succeed.
    if (!CloseHandle(file)) {
        mib::mi_error("Could not close temporary particle file %d.\n", last_error());
        DeleteFileW(fresh.c_str());
        return false;
    }
    if (!MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        mib::mi_error("Could not open file for temporary storage of particles (error %d)\n",
                      last_error());
        DeleteFileW(fresh.c_str());
        return false;
    }
    return true;
}
