// Reading and writing the sections of the defaults file "patinova.ini" and
// of the preset files "patinova-preset-NN.ini".
//
// Every operation goes to the file key by key (nothing is cached) through the
// platform's private-profile functions. Each key access runs under the "C"
// locale (point as decimal separator, no grouping), switched for that one
// access and restored before any parameter is set. Values are stored and read
// exactly as the parameter block holds them, without unit conversion.
//
// Reading never reports an error: a missing file, section or key leaves its
// parameter as it is (main keys) or gives 0.0 (colour keys); a value that is
// not a number gives 0. A value outside the parameter's declared range is
// clamped to it; "nan" for a main key leaves the parameter as it is, and a
// colour channel that is not finite reads as 0.0. Each such repair is noted
// in the host's log, naming the file and the key. The writers return true when every key reached
// the file; a write that fails leaves the previous file whole (each key write replaces the file
// atomically) and the writers go on with the next key.
//
// Thread safety: main thread only (the locale switch is process-wide).
#pragma once

#include <string>

#include "max/interval.h"
#include "max/max_types.h"

class IParamBlock2;

namespace patinova {

// Applies every key of the main key table found in section.
void ReadMainSection(const std::string& path, const char* section, IParamBlock2* block,
                     TimeValue t);
// Writes all 51 keys of the main key table into section.
bool WriteMainSection(const std::string& path, const char* section, IParamBlock2* block,
                      TimeValue t);
// Sets Clean and Dirt from the eight colour keys ("clean-red" ...); a missing
// key gives 0.0 for its channel. "samples" is not read.
void ReadTopDefaults(const std::string& path, const char* section, IParamBlock2* block,
                     TimeValue t);
// Writes the four channels of Clean, of Dirt, then "samples".
bool WriteTopDefaults(const std::string& path, const char* section, IParamBlock2* block,
                      TimeValue t);
// Writes "Dummy" (0 or 1) into "IGNOREALLDEFAULTVALUES".
bool SetIgnoreAllDefaults(const std::string& path, int ignore);
// The "Dummy" value by atoi rules; 1 when the key is missing or empty.
int IgnoreAllDefaults(const std::string& path);

// A value read from a file brought into what the parameter declares: its
// range, its list positions, 0/1 for a switch. The float form returns false
// for NaN (the key is then skipped) and turns an infinity into the range
// bound, or into +/-3e38 for a parameter without a range.
int ClampToDeclared(IParamBlock2* block, ParamID id, int value);
bool ClampToDeclared(IParamBlock2* block, ParamID id, float* value);

// Notes a value read from a file that was repaired, with file, section and
// key, in the host's log (no dialog): "<path>: [<section>] <key>=<read> <what>".
void NoteRepairedValue(const std::string& path, const char* section, const char* key,
                       const std::string& read, const std::string& what);

// One key read under the "C" locale. false when nothing came back (missing or
// empty), else true with the value converted by atoi or atof.
bool ReadIniInt(const std::string& path, const char* section, const char* key, int* value);
bool ReadIniFloat(const std::string& path, const char* section, const char* key, float* value);

}  // namespace patinova
