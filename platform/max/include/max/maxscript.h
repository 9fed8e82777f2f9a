// The host's script engine entry.
//
// The stand-in host has no script engine of its own: a host application may
// install one (SetScriptEngine, e.g. a test recording the scripts); without
// one, IsScriptEngineAvailable answers false and ExecuteMAXScriptScript runs
// nothing and answers FALSE.
//
// Thread safety: main thread only.
#pragma once

#include "max/max_types.h"

class FPValue;

// Runs script s; errors are reported by the engine unless quietErrors; the
// result goes to fpv when it is not null. FALSE when the script failed or no
// engine exists.
BOOL ExecuteMAXScriptScript(const MCHAR* s, BOOL quietErrors = FALSE, FPValue* fpv = nullptr);

bool IsScriptEngineAvailable();

// Receives every script; answers whether it ran. Null removes the engine.
typedef BOOL (*ScriptEngine)(const char* script, BOOL quietErrors);
ScriptEngine SetScriptEngine(ScriptEngine engine);
