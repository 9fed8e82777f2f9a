// The host's system log: plug-ins note there what they repaired or skipped
// without interrupting the user with a dialog.
//
//   GetCOREInterface()->Log()->LogEntry(SYSLOG_WARN, NO_DIALOG, "Patinova",
//                                       "%s: %s is outside ...", path, key);
//
// The host decides where entries go: by default one line on the standard
// error stream, "patinova: warning: <text>" (errors "error:", notes "info:"),
// each distinct entry once per process.
//
// Thread safety: main thread only, like the rest of the core interface.
#pragma once

#include <string>

#include "max/max_types.h"

constexpr DWORD SYSLOG_ERROR = 0x00000001;
constexpr DWORD SYSLOG_WARN = 0x00000002;
constexpr DWORD SYSLOG_INFO = 0x00000004;
constexpr BOOL NO_DIALOG = FALSE;

class LogSys {
  public:
    virtual ~LogSys() = default;
    // printf-style entry; dialogue asks for a message box as well (the host
    // stand-in has none and only logs).
    virtual void LogEntry(DWORD type, BOOL dialogue, const MCHAR* title, const MCHAR* format, ...)
        __attribute__((format(printf, 5, 6))) = 0;
};

// Host side: where entries go. nullptr restores the standard error stream.
using LogSink = void (*)(DWORD type, const std::string& title, const std::string& text);
void SetLogSink(LogSink sink);
