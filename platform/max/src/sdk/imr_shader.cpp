/*
 * Builds a shader object whose parameters come from a declaration at run time. The constructor
 * spreads them over two blocks, plain values at reference 0 and connected maps at reference 1. The
 * shader owns both descriptors and the blocks keep plain pointers to them, so the descriptors must
 * outlive the blocks.
 */
#include "max/imr_shader.h"

#include <strings.h>

namespace {

ParamType2 ValueType(MrParamType t) {
    switch (t) {
        case MrParamType::Color:
            return TYPE_FRGBA;
        case MrParamType::Integer:
            return TYPE_INT;
        case MrParamType::Boolean:
            return TYPE_BOOL;
        case MrParamType::Vector:
            return TYPE_POINT3;
        case MrParamType::ColorTexture:
            return TYPE_STRING;
        default:
            return TYPE_FLOAT;
    }
}

}  // namespace

imrShader::imrShader(const MrShaderDeclaration& decl, const char* instanceName)
    : decl_(decl), name_(instanceName ? instanceName : "") {
    valueDesc_ =
        std::make_unique<ParamBlockDesc2>(0, "Parameters", 0, nullptr, P_VERSION, decl.version, 0);
    connectionDesc_ =
        std::make_unique<ParamBlockDesc2>(1, "Connections", 0, nullptr, P_VERSION, decl.version, 1);
    // Ids count separately in each block, so an id of one means nothing in the other. For a Color,
    // a Shader and a ColorTexture in that order, the values are Color 0 and ColorTexture 1, and
    // the connections are Color 0 and Shader 1.
    ParamID vid = 0, cid = 0;
    for (const MrShaderParamDecl& p : decl_.params) {
        if (p.type != MrParamType::Shader) {
            ParamDef d;
            d.id = vid++;
            d.int_name = p.name;
            d.type = ValueType(p.type);
            d.flags = P_ANIMATABLE;
            if (p.type == MrParamType::Color) d.def.c = AColor(0, 0, 0, 1);
            valueDesc_->AddParam(d);
        }
        if (p.type != MrParamType::ColorTexture) {
            ParamDef d;
            d.id = cid++;
            d.int_name = p.name + ".shader";
            d.type = TYPE_TEXMAP;
            connectionDesc_->AddParam(d);
        }
    }
    // A block sizes its slots from the descriptor when it is created, so all AddParam calls must
    // come before this.
    ReplaceReference(0, CreateParameterBlock2(valueDesc_.get(), this));
    ReplaceReference(1, CreateParameterBlock2(connectionDesc_.get(), this));
}

imrShader::~imrShader() = default;

void imrShader::DeleteThis() {
    // The references are dropped first, while the descriptors the blocks point to still exist.
    DeleteAllRefs();
    delete this;
}

ReferenceTarget* imrShader::GetReference(int i) {
    return i == 0 ? static_cast<ReferenceTarget*>(values_)
                  : (i == 1 ? static_cast<ReferenceTarget*>(connections_) : nullptr);
}

void imrShader::SetReference(int i, ReferenceTarget* target) {
    // Anything but a parameter block is ignored without an error; null is let through and empties
    // the slot.
    if (target != nullptr && target->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return;
    if (i == 0) values_ = static_cast<IParamBlock2*>(target);
    if (i == 1) connections_ = static_cast<IParamBlock2*>(target);
}

ParamID imrShader::FindParamNoCase(IParamBlock2* block, const char* name) {
    if (block == nullptr || name == nullptr) return -1;
    int i = block->GetDesc()->NameToIndexNoCase(name);
    return i < 0 ? -1 : block->IndextoID(i);
}

imrShader* imrShaderCreationDefault::CreateShader(const char* declarationName,
                                                  const char* instanceName) {
    const MrShaderDeclaration* decl = FindMRShaderDeclaration(declarationName);
    if (decl == nullptr) return nullptr;
    return new imrShader(*decl, instanceName);
}
