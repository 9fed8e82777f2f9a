#include "plugin/ui/rollout_procs.h"

UCAoi g_UCAoi;
UCStreaks g_UCStreaks;
UCStreakStyle g_UCStreakStyle;
UCSill g_UCSill;
UCReuse g_UCReuse;

INT_PTR UCStreaks::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
INT_PTR UCStreakStyle::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
INT_PTR UCSill::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
INT_PTR UCReuse::DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}
