/*
 * Maps critical sections to a std::recursive_mutex on the heap, so a thread may enter repeatedly
 * if it leaves as often. Without a mutex, enter and leave do nothing.
 */
#include "win/win_critical_section.h"

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
    // An existing mutex is kept, so a second call does not replace one in use.
    if (cs != nullptr && cs->mutex == nullptr) cs->mutex = new std::recursive_mutex();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr) return;
    delete cs->mutex;
    cs->mutex = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs != nullptr && cs->mutex != nullptr) cs->mutex->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs != nullptr && cs->mutex != nullptr) cs->mutex->unlock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs == nullptr || cs->mutex == nullptr) return FALSE;
    return cs->mutex->try_lock() ? TRUE : FALSE;
}
