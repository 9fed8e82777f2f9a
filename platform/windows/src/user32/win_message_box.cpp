/*
 * Passes message box calls to one replaceable process-wide handler; until another is set, the
 * default writes caption and text to stderr and answers IDOK without waiting.
 */
#include "win/win_message_box.h"

#include <cstdio>

namespace {
int DefaultHandler(const char* text, const char* caption, UINT /*type*/) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}
MessageBoxHandler g_handler = &DefaultHandler;
}  // namespace

int MessageBoxA(HWND /*owner*/, LPCSTR text, LPCSTR caption, UINT type) {
    return g_handler(text, caption, type);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    MessageBoxHandler prev = g_handler;
    g_handler = handler ? handler : &DefaultHandler;
    return prev;
}
