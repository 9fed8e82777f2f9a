// Critical sections: a recursive lock owned by one thread at a time.
//
// Thread safety: Enter/Leave from any thread; Initialize and Delete once.
#pragma once

#include <mutex>

#include "win/win_types.h"

struct CRITICAL_SECTION {
    std::recursive_mutex* mutex = nullptr;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
