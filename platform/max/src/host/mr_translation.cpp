/*
 * Turns a tree of maps into a tree of MrShaderNodes. For each map, Translate asks its translation
 * interface for a shader, lets the map fill it in, copies the parameters that were set and then
 * descends into the connected maps. A failure at any depth drops the whole tree and leaves one
 * error text. RegisterHostShaderDeclarations supplies the declarations of noise3d, image and
 * constant, which a map naming one of them needs before it is translated.
 */
#include "maxhost/mr_translation.h"

#include "max/imr_shader_translation.h"
#include "max/param_block2.h"

namespace maxhost {

// Parameter names are matched letter for letter by TypeOf, so their spelling, blanks included,
// must agree with the names in the shader's block.
void RegisterHostShaderDeclarations() {
    RegisterMRShaderDeclaration({"noise3d",
                                 1,
                                 {{"Size", MrParamType::Scalar},
                                  {"Color A", MrParamType::Color},
                                  {"Color B", MrParamType::Color}}});
    RegisterMRShaderDeclaration({"image",
                                 1,
                                 {{"Texture", MrParamType::ColorTexture},
                                  {"Repeat U", MrParamType::Scalar},
                                  {"Repeat V", MrParamType::Scalar}}});
    RegisterMRShaderDeclaration({"constant", 1, {{"Color", MrParamType::Color}}});
}

namespace {

// Carries the time of the walk to maps that ask the translation for it.
class Translation : public imrTranslation {
  public:
    explicit Translation(TimeValue t) : t_(t) {}
    TimeValue GetTranslationTime() override { return t_; }

  private:
    TimeValue t_;
};

// A name the declaration does not list counts as a scalar.
MrParamType TypeOf(const MrShaderDeclaration& decl, const std::string& name) {
    for (const MrShaderParamDecl& p : decl.params)
        if (p.name == name) return p.type;
    return MrParamType::Scalar;
}

std::unique_ptr<MrShaderNode> Translate(Texmap* map, TimeValue t, Interval& valid, int depth,
                                        std::string* error) {
    // The root has depth 0, so 65 levels pass and the next one fails. This ends the recursion for
    // a map that is attached to itself.
    if (depth > 64) {
        if (error) *error = "map tree is nested too deeply (a map attached to itself?)";
        return nullptr;
    }
    auto* face =
        static_cast<imrShaderTranslation*>(map->GetInterface(IMRSHADERTRANSLATION_INTERFACE_ID));
    if (face == nullptr) {
        if (error) *error = "map \"" + map->GetFullName() + "\" has no mental ray translation";
        return nullptr;
    }
    imrShaderCreationDefault creation;
    imrShader* shader = face->GetMRShader(creation);
    if (shader == nullptr) {
        if (error)
            *error =
                "map \"" + map->GetFullName() + "\" names a shader whose declaration is unknown";
        return nullptr;
    }
    RefHolder hold(shader);  // the shader lives while the tree is read
    Translation tr(t);
    // Fills the shader's blocks, so it must come before they are read below. The same valid goes
    // through the whole walk, letting each map narrow it.
    face->TranslateParameters(tr, shader, t, valid);

    auto node = std::make_unique<MrShaderNode>();
    node->declaration = shader->GetDeclarationName();
    node->instanceName = shader->GetName();
    IParamBlock2* values = shader->GetParametersParamBlock();
    for (int i = 0; i < values->NumParams(); ++i) {
        ParamID id = values->IndextoID(i);
        // Parameters that were not set are missing from the node, not listed with a default.
        if (!values->WasSet(id)) continue;
        MrValue v;
        v.name = values->GetDesc()->paramdefs[i].int_name;
        v.type = TypeOf(shader->GetDeclaration(), v.name);
        // A throwaway interval for the call; the validity of the result is tracked in valid.
        Interval iv = FOREVER;
        values->GetValue(id, 0, v.value, iv);
        node->values.push_back(std::move(v));
    }
    IParamBlock2* conns = shader->GetConnectionsParamBlock();
    for (int i = 0; i < conns->NumParams(); ++i) {
        ParamID id = conns->IndextoID(i);
        Texmap* sub = conns->GetTexmap(id, 0);
        if (sub == nullptr) continue;
        std::string name = conns->GetDesc()->paramdefs[i].int_name;
        const std::string suffix = ".shader";
        // Cuts the seven characters of the suffix, so "Color A.shader" becomes "Color A". The cut
        // goes by length, so connection names are expected to end this way.
        if (name.size() > suffix.size()) name.resize(name.size() - suffix.size());
        std::unique_ptr<MrShaderNode> child = Translate(sub, t, valid, depth + 1, error);
        // The failing level has already written the error; this node and its finished children are
        // freed on return.
        if (!child) return nullptr;
        node->attached.emplace_back(name, std::move(child));
    }
    return node;
}

}  // namespace

// The interval valid is passed on as it arrives, so the caller must give it a starting value.
std::unique_ptr<MrShaderNode> TranslateMapTree(Texmap* root, TimeValue t, Interval& valid,
                                               std::string* error) {
    if (root == nullptr) {
        if (error) *error = "no map";
        return nullptr;
    }
    return Translate(root, t, valid, 0, error);
}

}  // namespace maxhost
