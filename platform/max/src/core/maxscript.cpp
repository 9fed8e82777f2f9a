/*
 * Passes script text to the installed engine, and returns FALSE when there is no engine or no
 * text.
 */
#include "max/maxscript.h"

namespace {
ScriptEngine g_engine = nullptr;
}

BOOL ExecuteMAXScriptScript(const MCHAR* s, BOOL quietErrors, FPValue* /*fpv*/) {
    if (g_engine == nullptr || s == nullptr) return FALSE;
    return g_engine(s, quietErrors);
}

bool IsScriptEngineAvailable() {
    return g_engine != nullptr;
}

ScriptEngine SetScriptEngine(ScriptEngine engine) {
    ScriptEngine previous = g_engine;
    g_engine = engine;
    return previous;
}
