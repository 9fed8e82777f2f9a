// The host's mental ray connection for a whole map tree: the root map names
// its shader (GetMRShader) and fills it (TranslateParameters); every map
// attached in a shader's connection block is translated the same way, so a
// tree of shaders comes back: per shader its declaration, instance name, the
// values written and the attached child shaders by parameter name (without
// ".shader").
//
// Shaders are created from the registered declarations
// (RegisterMRShaderDeclaration); RegisterHostShaderDeclarations registers
// those of the host maps ("image", "noise3d", "constant").
//
// Thread safety: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "max/imr_shader.h"
#include "max/texmap.h"

namespace maxhost {

struct MrValue {
    std::string name;
    MrParamType type = MrParamType::Scalar;
    PB2Value value;
};

struct MrShaderNode {
    std::string declaration;
    std::string instanceName;
    std::vector<MrValue> values;  // parameters written by the translation
    std::vector<std::pair<std::string, std::unique_ptr<MrShaderNode>>> attached;
};

void RegisterHostShaderDeclarations();

// Null with a text when a map of the tree has no mental ray translation or
// its shader declaration is unknown. valid is narrowed by the translations.
std::unique_ptr<MrShaderNode> TranslateMapTree(Texmap* root, TimeValue t, Interval& valid,
                                               std::string* error);

}  // namespace maxhost
