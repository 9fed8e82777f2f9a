/*
 * Opens web addresses through a replaceable handler, which by default starts xdg-open.
 * ShellExecuteA checks verb, arguments and address first, so a handler sees just http and https
 * addresses accepted by IsOpenableWebAddress.
 */
#include "win/win_shell.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace {

BOOL SpawnLauncher(const char* address) {
    std::string prog = "xdg-open";
    std::string arg = address;
    // argv needs writable strings, hence the local copies. The address is a single argument and no
    // shell parses it.
    char* argv[] = {&prog[0], &arg[0], nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, prog.c_str(), nullptr, nullptr, argv, environ) != 0) return FALSE;
    // The caller does not wait for the browser; a thread of its own reaps
    // the launcher when it ends, so no finished child is left behind.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return TRUE;
}

ShellOpenHandler g_handler = &SpawnLauncher;

// prefix must be lower case, since only s is folded. A shorter s ends the loop at its terminating
// zero, so nothing behind it is read.
bool StartsWithNoCase(const char* s, const char* prefix) {
    for (; *prefix != '\0'; ++s, ++prefix) {
        char c = *s;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *prefix) return false;
    }
    return true;
}

HINSTANCE Result(std::intptr_t code) {
    return reinterpret_cast<HINSTANCE>(code);
}

}  // namespace

BOOL IsOpenableWebAddress(LPCSTR address) {
    if (address == nullptr) return FALSE;
    const std::size_t n = std::strlen(address);
    if (n > 2048) return FALSE;
    std::size_t rest = 0;
    if (StartsWithNoCase(address, "https://"))
        rest = 8;
    else if (StartsWithNoCase(address, "http://"))
        rest = 7;
    else
        return FALSE;
    if (n == rest) return FALSE;  // no host
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (c <= 0x20 || c == 0x7F) return FALSE;
    }
    return TRUE;
}

HINSTANCE ShellExecuteA(HWND /*owner*/, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int /*show*/) {
    if (verb != nullptr && std::strcmp(verb, "open") != 0) return Result(SE_ERR_NOASSOC);
    if (parameters != nullptr || directory != nullptr || !IsOpenableWebAddress(file))
        return Result(SE_ERR_ACCESSDENIED);
    // Win32 callers take a result above 32 as success; 42 merely has to exceed that.
    return Result(g_handler(file) ? 42 : SE_ERR_FNF);
}

ShellOpenHandler SetShellOpenHandler(ShellOpenHandler handler) {
    ShellOpenHandler previous = g_handler;
    // Null restores the default launcher, so ShellExecuteA can call g_handler without a test.
    g_handler = handler != nullptr ? handler : &SpawnLauncher;
    return previous;
}
