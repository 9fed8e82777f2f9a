// The host's mental ray connection, shader side: shader declarations, shader
// objects with their value and connection parameter blocks, and the shader
// creation service.
//
// A shader declaration (what the renderer's declaration file says: shader
// name, version, ordered typed parameters) is registered with the core. A
// shader object created from it carries two parameter blocks: the value block
// holds one parameter per declared parameter under its name (colour TYPE_FRGBA,
// scalar TYPE_FLOAT, integer TYPE_INT, boolean TYPE_BOOL, vector TYPE_POINT3,
// colour texture TYPE_STRING holding the image file name; shader parameters
// have no value); the connection block holds one TYPE_TEXMAP parameter named
// "<name>.shader" for every parameter except colour textures. A map set in
// the connection block is attached to that parameter: the host translates it
// into its own shader and the renderer evaluates that shader in place of the
// value.
//
// Thread safety: main thread only (scene translation).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "max/param_block2.h"
#include "max/param_block_desc2.h"
#include "max/reference.h"

enum class MrParamType { Color, Scalar, Integer, Boolean, Vector, ColorTexture, Shader };

struct MrShaderParamDecl {
    std::string name;
    MrParamType type = MrParamType::Scalar;
};

struct MrShaderDeclaration {
    std::string name;  // shader name, e.g. "Patinova2"
    int version = 1;
    std::vector<MrShaderParamDecl> params;  // declaration order = record layout
};

// Registers (or replaces) a declaration by name. False for an empty name or
// a parameter name that occurs twice.
bool RegisterMRShaderDeclaration(const MrShaderDeclaration& decl);
// Null when no declaration of that name is registered.
const MrShaderDeclaration* FindMRShaderDeclaration(const char* name);

// A shader object of the mental ray connection.
class imrShader : public ReferenceTarget {
  public:
    // Builds both blocks from decl; instanceName names the shader instance.
    imrShader(const MrShaderDeclaration& decl, const char* instanceName);
    ~imrShader() override;

    const std::string& GetName() const { return name_; }
    const std::string& GetDeclarationName() const { return decl_.name; }
    const MrShaderDeclaration& GetDeclaration() const { return decl_; }

    IParamBlock2* GetParametersParamBlock() { return values_; }
    IParamBlock2* GetConnectionsParamBlock() { return connections_; }

    // Finds a parameter of block by internal name, ignoring case; -1 none.
    static ParamID FindParamNoCase(IParamBlock2* block, const char* name);

    SClass_ID SuperClassID() override { return MR_SHADER_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(MR_SHADER_CLASS_ID, 0); }
    void GetClassName(MSTR& s) override { s = decl_.name; }
    int NumRefs() override { return 2; }
    ReferenceTarget* GetReference(int i) override;
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_SUCCEED;
    }
    void DeleteThis() override;

  protected:
    void SetReference(int i, ReferenceTarget* target) override;

  private:
    MrShaderDeclaration decl_;
    std::string name_;
    std::unique_ptr<ParamBlockDesc2> valueDesc_, connectionDesc_;
    IParamBlock2* values_ = nullptr;
    IParamBlock2* connections_ = nullptr;
};

// Shader creation service handed to GetMRShader.
class imrShaderCreation {
  public:
    virtual ~imrShaderCreation() = default;
    // A new shader of the declared shader declarationName, named instanceName;
    // null when the declaration is unknown.
    virtual imrShader* CreateShader(const char* declarationName, const char* instanceName) = 0;
};

// Creates shaders from the registered declarations.
class imrShaderCreationDefault : public imrShaderCreation {
  public:
    imrShader* CreateShader(const char* declarationName, const char* instanceName) override;
};

// Translation services handed to TranslateParameters.
class imrTranslation {
  public:
    virtual ~imrTranslation() = default;
    virtual TimeValue GetTranslationTime() { return 0; }
};
