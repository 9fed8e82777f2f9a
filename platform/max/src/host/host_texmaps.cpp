/*
 * Implements three texture maps, a flat colour, a 3D noise and an image lookup, and the
 * descriptors that declare their parameters and create them. Each map keeps its settings in one
 * parameter block. Update copies the block's values at a given time into members, and EvalColor
 * reads only those members, so Update has to run before evaluation whenever time or parameters
 * change. Translation to a renderer shader takes a separate path: it reads the block itself and
 * writes the values to the shader's parameters by name, so it does not depend on an earlier
 * Update.
 */
#include "maxhost/host_texmaps.h"

#include "pv/image_file.h"

#include "pv/pixel_budget.h"
#include "pv/regular_file.h"

#include <algorithm>

#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/gradient_noise.h"
#include "max/imr_shader.h"
#include "max/imr_shader_translation.h"
#include "max/param_block2.h"
#include "max/shade_context.h"

namespace maxhost {

namespace {

// What every host map shares: one parameter block as reference 0, the
// reference and clone protocol, and the mental ray face.
class HostTexmap : public Texmap, public imrShaderTranslation {
  public:
    // With loading true no block is made, and pblock_ stays null until one is installed as
    // reference 0. That is why the methods below test it before use.
    HostTexmap(ClassDesc2* cd, bool loading) : cd_(cd) {
        if (!loading) cd_->MakeAutoParamBlocks(this);
    }
    // References are released at this level, while virtual calls such as SetReference still reach
    // the overrides of this class.
    ~HostTexmap() override { DeleteAllRefs(); }

    void DeleteThis() override { delete this; }
    Class_ID ClassID() override { return cd_->ClassID(); }
    void GetClassName(MSTR& s) override { s = cd_->ClassName(); }
    // The cast selects the second base class, whose subobject lies at a different address from the
    // Texmap part; a caller could not reach it correctly from a plain Texmap pointer.
    BaseInterface* GetInterface(Interface_ID id) override {
        if (id == IMRSHADERTRANSLATION_INTERFACE_ID)
            return static_cast<imrShaderTranslation*>(this);
        return Texmap::GetInterface(id);
    }
    using Texmap::GetInterface;

    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock_ : nullptr; }
    MSTR SubAnimName(int i) override { return i == 0 ? MSTR("Parameters") : MSTR(); }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override { return id == 0 ? pblock_ : nullptr; }
    int NumRefs() override { return 1; }
    ReferenceTarget* GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
    // Nothing is invalidated here: the members copied from the block change only at the next
    // Update.
    RefResult NotifyRefChanged(const Interval&, ReferenceTarget*, PartID&, RefMessage,
                               BOOL) override {
        return REF_SUCCEED;
    }
    // Creates an empty map of the same class, then gives it a clone of the block made through
    // remap, so references shared within one cloning run can be resolved together. Returns null if
    // the map cannot be allocated.
    ReferenceTarget* Clone(RemapDir& remap) override {
        // TRUE skips the default block, which would be replaced at once. Create returns a void
        // pointer made from the concrete class, so the cast relies on HostTexmap being the first
        // base of every map class.
        auto* copy = static_cast<HostTexmap*>(cd_->Create(TRUE));
        if (copy == nullptr) return nullptr;
        copy->ReplaceReference(0, remap.CloneRef(pblock_));
        copy->CopyMtlBase(*this);
        BaseClone(this, copy, remap);
        return copy;
    }

    void Reset() override { cd_->Reset(this); }
    // Starts from FOREVER and lets the block narrow it; a map without a block stays valid forever.
    Interval Validity(TimeValue t) override {
        Interval v = FOREVER;
        if (pblock_) pblock_->GetValidity(t, v);
        return v;
    }
    // Translation is done by hand because the shader's parameter names differ from the block's,
    // for example "Color1" becomes "Color A" and "UTiling" becomes "Repeat U".
    bool NeedsAutomaticParamBlock2Translation() override { return false; }

  protected:
    // Accepts only slot 0 and only a parameter block or null; anything else is ignored without a
    // report, which keeps the downcast below valid. An installed block gets this map as its owner,
    // also when it comes from a clone or a loaded scene.
    void SetReference(int i, ReferenceTarget* target) override {
        if (i != 0) return;
        if (target != nullptr && target->SuperClassID() != PARAMETER_BLOCK2_CLASS_ID) return;
        pblock_ = static_cast<IParamBlock2*>(target);
        if (pblock_) pblock_->SetOwner(this);
    }
    // A name the shader does not have is skipped silently. The value was already sampled at the
    // translation time by the caller and is stored at time 0, so the shader holds a single value
    // and no animation. The shader must not be null; callers check that.
    void WriteValue(imrShader* shader, const char* name, const PB2Value& v) {
        IParamBlock2* values = shader->GetParametersParamBlock();
        ParamID id = imrShader::FindParamNoCase(values, name);
        if (id >= 0) values->SetValue(id, 0, v);
    }

    // Borrowed: the descriptor must outlive its maps, which holds for the function-local statics
    // at the end of this file.
    ClassDesc2* cd_;
    IParamBlock2* pblock_ = nullptr;
};

// A descriptor of a host map class with its one block.
template <class T>
class HostTexDesc : public ClassDesc2 {
  public:
    // The name pointer is kept without a copy, so it must outlive the descriptor; the callers pass
    // string literals.
    HostTexDesc(const char* name, Class_ID id) : name_(name), id_(id) {}
    int IsPublic() override { return 1; }
    // The map receives this descriptor and uses it later for its class ID, its name and cloning.
    // If the memory for the map itself cannot be had, the result is null and no exception.
    void* Create(BOOL loading) override { return new (std::nothrow) T(this, loading != FALSE); }
    const MCHAR* ClassName() override { return name_; }
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    Class_ID ClassID() override { return id_; }
    const MCHAR* Category() override { return "Maps"; }
    const MCHAR* InternalName() override { return name_; }

  private:
    const char* name_;
    Class_ID id_;
};

ParamDef Def(ParamID id, const char* name, ParamType2 type, bool anim) {
    ParamDef d;
    d.id = id;
    d.int_name = name;
    d.type = type;
    d.flags = anim ? P_ANIMATABLE : 0;
    return d;
}

// Takes the definition by value and returns the changed copy, so it can wrap a call of Def. It
// fills the float members, so it suits TYPE_FLOAT parameters only.
ParamDef Ranged(ParamDef d, float def, float lo, float hi) {
    d.def.f = def;
    d.has_range = true;
    d.range_low.f = lo;
    d.range_high.f = hi;
    return d;
}

// ---- Color ----------------------------------------------------------------

class ColorTex : public HostTexmap {
  public:
    ColorTex(ClassDesc2* cd, bool loading) : HostTexmap(cd, loading) {}
    void Update(TimeValue t, Interval& valid) override {
        if (pblock_) pblock_->GetValue(color_param::kColor, t, color_, valid);
    }
    AColor EvalColor(ShadeContext&) override { return color_; }
    imrShader* GetMRShader(imrShaderCreation& c) override {
        return c.CreateShader("constant", GetFullName().c_str());
    }
    // Reads the colour from the block at t and not from color_, which may hold the value of
    // another time.
    void TranslateParameters(imrTranslation&, imrShader* shader, TimeValue t,
                             Interval& valid) override {
        if (!pblock_ || !shader) return;
        AColor c;
        pblock_->GetValue(color_param::kColor, t, c, valid);
        WriteValue(shader, "Color", PB2Value::Colour(c));
    }

  private:
    // Same as the declared default, so evaluation before the first Update gives the default grey.
    AColor color_{0.5f, 0.5f, 0.5f, 1.0f};
};

// ---- Noise ----------------------------------------------------------------

class NoiseTex : public HostTexmap {
  public:
    NoiseTex(ClassDesc2* cd, bool loading) : HostTexmap(cd, loading) {}
    void Update(TimeValue t, Interval& valid) override {
        if (!pblock_) return;
        pblock_->GetValue(noise_param::kSize, t, size_, valid);
        pblock_->GetValue(noise_param::kColor1, t, c1_, valid);
        pblock_->GetValue(noise_param::kColor2, t, c2_, valid);
    }
    // Noise is sampled in object space, divided by the size: with size 50 the point (100, 0, 0)
    // samples the noise at (2, 0, 0). A size of zero or less gives scale 0, so every point samples
    // the origin and the map is uniform instead of dividing by zero.
    AColor EvalColor(ShadeContext& sc) override {
        const float s = size_ > 0.0f ? 1.0f / size_ : 0.0f;
        const Point3 p = sc.PObj() * s;
        const float v = HostNoise3D(p.x, p.y, p.z);
        // Linear blend: v = 0 gives c1_, v = 1 gives c2_, and 0.25 between black and white gives
        // 0.25. HostNoise3D keeps v in 0..1, so the result never leaves the range of the two
        // colours.
        return AColor(c1_.r + (c2_.r - c1_.r) * v, c1_.g + (c2_.g - c1_.g) * v,
                      c1_.b + (c2_.b - c1_.b) * v, c1_.a + (c2_.a - c1_.a) * v);
    }
    imrShader* GetMRShader(imrShaderCreation& c) override {
        return c.CreateShader("noise3d", GetFullName().c_str());
    }
    void TranslateParameters(imrTranslation&, imrShader* shader, TimeValue t,
                             Interval& valid) override {
        if (!pblock_ || !shader) return;
        float size = 0.0f;
        AColor a, b;
        pblock_->GetValue(noise_param::kSize, t, size, valid);
        pblock_->GetValue(noise_param::kColor1, t, a, valid);
        pblock_->GetValue(noise_param::kColor2, t, b, valid);
        WriteValue(shader, "Size", PB2Value::Float(size));
        WriteValue(shader, "Color A", PB2Value::Colour(a));
        WriteValue(shader, "Color B", PB2Value::Colour(b));
    }

  private:
    float size_ = 50.0f;
    AColor c1_{0, 0, 0, 1}, c2_{1, 1, 1, 1};
};

// ---- Bitmap ---------------------------------------------------------------

struct Image {
    int width = 0, height = 0;
    // Four floats per pixel, whatever the file held. Channel c of pixel (x, y) is at (y * width +
    // x) * 4 + c, so green of pixel (3, 2) in a 10 wide image is element 93.
    std::vector<float> rgba;  // rows top to bottom
};

class BitmapTex : public HostTexmap {
  public:
    BitmapTex(ClassDesc2* cd, bool loading) : HostTexmap(cd, loading) {}
    // Reading the image happens here and not in EvalColor, so evaluation does no file access.
    void Update(TimeValue t, Interval& valid) override {
        if (!pblock_) return;
        const char* file = "";
        pblock_->GetValue(bitmap_param::kFilename, t, file, valid);
        pblock_->GetValue(bitmap_param::kMapChannel, t, channel_, valid);
        pblock_->GetValue(bitmap_param::kUTiling, t, uTile_, valid);
        pblock_->GetValue(bitmap_param::kVTiling, t, vTile_, valid);
        pblock_->GetValue(bitmap_param::kUOffset, t, uOff_, valid);
        pblock_->GetValue(bitmap_param::kVOffset, t, vOff_, valid);
        // Only a changed name triggers a load. The name is stored before the attempt, so a file
        // that failed is not tried again on every Update, and one rewritten under the same name is
        // not reread by this object.
        if (loadedName_ != file) {
            loadedName_ = file;
            image_ = Load(loadedName_);
        }
    }
    // Without an image the result is transparent black. Tiling is applied before the offset: x =
    // 0.5 with tiling 2 and offset 0.25 gives u = 1.25, which Lookup wraps to 0.25.
    AColor EvalColor(ShadeContext& sc) override {
        if (!image_) return AColor(0, 0, 0, 0);
        const Point3 uvw = sc.UVW(channel_);
        const float u = uvw.x * uTile_ + uOff_;
        const float v = uvw.y * vTile_ + vOff_;
        return Lookup(*image_, u, v);
    }
    imrShader* GetMRShader(imrShaderCreation& c) override {
        return c.CreateShader("image", GetFullName().c_str());
    }
    void TranslateParameters(imrTranslation&, imrShader* shader, TimeValue t,
                             Interval& valid) override {
        if (!pblock_ || !shader) return;
        const char* file = "";
        float u = 1.0f, v = 1.0f;
        pblock_->GetValue(bitmap_param::kFilename, t, file, valid);
        pblock_->GetValue(bitmap_param::kUTiling, t, u, valid);
        pblock_->GetValue(bitmap_param::kVTiling, t, v, valid);
        WriteValue(shader, "Texture", PB2Value::Text(file));
        WriteValue(shader, "Repeat U", PB2Value::Float(u));
        WriteValue(shader, "Repeat V", PB2Value::Float(v));
    }

  private:
    // Returns null for every refusal or failed read, and EvalColor handles that. On success the
    // pixels are expanded to the four-channel layout of Image.
    static std::shared_ptr<Image> Load(const std::string& file) {
        if (file.empty()) return nullptr;
        // Devices and pipes would keep the format probe reading forever.
        if (!pv::check_regular_file(file, 0, nullptr)) return nullptr;
        const pv::ImageFileBackend* backend = pv::image_file_backend(nullptr);
        if (backend == nullptr) return nullptr;
        // The header's size is checked before anything is allocated.
        auto accept = [](const pv::ImageFileSpec& image_desc, void* path, std::string*) {
            // The budget per pixel covers both buffers that exist at once: 4 bytes for each file
            // channel in px and 16 for the four floats in rgba, so 28 bytes for a three-channel
            // file. The channel limits come first, so the later checks work with a sane count.
            return image_desc.nchannels > 0 && image_desc.nchannels <= 64 &&
                   pv::check_file_holds_pixels(*static_cast<const std::string*>(path),
                                               image_desc.width, image_desc.height,
                                               image_desc.nchannels, nullptr) &&
                   pv::check_pixel_budget(image_desc.width, image_desc.height,
                                          std::uint64_t(image_desc.nchannels) * 4 + 16, nullptr);
        };
        pv::ImageFileSpec image_spec;
        std::vector<float> px;
        std::string why;
        // The const_cast only serves the void pointer parameter; accept turns it back into a const
        // string and just reads it.
        if (backend->read(file, false, false, &image_spec, accept,
                          const_cast<std::string*>(&file), &px, &why) !=
            pv::ImageFileResult::ok)
            return nullptr;
        auto img = std::make_shared<Image>();
        img->width = image_spec.width;
        img->height = image_spec.height;
        const int nc = image_spec.nchannels;
        // The cast comes first so that the whole product is computed in size_t and not in int.
        img->rgba.resize(static_cast<std::size_t>(image_spec.width) * image_spec.height * 4);
        for (std::size_t i = 0, n = static_cast<std::size_t>(image_spec.width) * image_spec.height;
             i < n; ++i) {
            // A single channel g becomes (g, g, g, 1), three channels get alpha 1, and of more
            // than four the first four are kept.
            for (int c = 0; c < 4; ++c) {
                float v = c < nc ? px[i * nc + c] : (c == 3 ? 1.0f : px[i * nc]);
                if (nc < 3 && c < 3) v = px[i * nc];
                img->rgba[i * 4 + c] = v;
            }
        }
        return img;
    }
    // Bilinear lookup between the four nearest pixels. Pixel centres lie at half steps, hence the
    // 0.5 subtracted: in a 4 wide image u = 0.125 gives x = 0, exactly pixel 0, while u = 0 gives
    // x = -0.5 and mixes pixels 3 and 0 equally across the seam.
    static AColor Lookup(const Image& img, float u, float v) {
        // Repeated texture; v = 0 is the bottom row of the image.
        float x = (u - std::floor(u)) * img.width - 0.5f;
        // Flipped because rows are stored top to bottom: with height 4, v = 0 gives y = 3.5,
        // halfway between the bottom row 3 and row 4, which wraps to row 0.
        float y = (1.0f - (v - std::floor(v))) * img.height - 0.5f;
        int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        float fx = x - x0, fy = y - y0;
        auto at = [&](int xi, int yi, int c) {
            // The % operator keeps the sign of a negative operand, so the width is added before a
            // second modulo: for width 4, -1 becomes 3 and 4 becomes 0.
            xi = ((xi % img.width) + img.width) % img.width;
            yi = ((yi % img.height) + img.height) % img.height;
            return img.rgba[(static_cast<std::size_t>(yi) * img.width + xi) * 4 + c];
        };
        float out[4];
        for (int c = 0; c < 4; ++c) {
            // Blends along x in both rows, then along y. The weights sum to 1, and alpha is
            // interpolated like the colours without multiplying them by it.
            float a = at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx;
            float b = at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx;
            out[c] = a * (1 - fy) + b * fy;
        }
        return AColor(out[0], out[1], out[2], out[3]);
    }

    // The last name tried, whether or not it loaded. It starts empty, so an empty file name never
    // causes a load.
    std::string loadedName_;
    std::shared_ptr<Image> image_;
    int channel_ = 1;
    float uTile_ = 1.0f, vTile_ = 1.0f, uOff_ = 0.0f, vOff_ = 0.0f;
};

// ---- descriptors ----------------------------------------------------------

}  // namespace

float HostNoise3D(float x, float y, float z) {
    // The shared gradient noise mapped to 0..1: the renderer's built-in
    // "noise3d" shader, which this map translates to, computes the same.
    const float v = 0.5f * (patinova::gradient_noise(x, y, z) + 1.0f);
    // The clamp catches noise values slightly outside -1..1, which NoiseTex would otherwise turn
    // into colours beyond its two ends. A noise value of 0 maps to 0.5.
    return std::min(1.0f, std::max(0.0f, v));
}

// The statics are built in order on the first call: the descriptor, the block that registers with
// it, then the parameters. The initialiser of declared runs once, so later calls add no parameter
// twice. The other two functions follow the same pattern.
ClassDesc2* GetColorTexDesc() {
    static HostTexDesc<ColorTex> desc("Color", kColorTexClassID);
    static ParamBlockDesc2 block(0, "Parameters", 0, &desc, P_AUTO_CONSTRUCT | P_VERSION, 1, 0);
    static const bool declared = [] {
        ParamDef c = Def(color_param::kColor, "Color", TYPE_FRGBA, true);
        c.def.c = AColor(0.5f, 0.5f, 0.5f, 1.0f);
        c.ctrl_type = TYPE_COLORSWATCH;
        return block.AddParam(c);
    }();
    (void)declared;
    return &desc;
}

ClassDesc2* GetNoiseTexDesc() {
    static HostTexDesc<NoiseTex> desc("Noise", kNoiseTexClassID);
    static ParamBlockDesc2 block(0, "Parameters", 0, &desc, P_AUTO_CONSTRUCT | P_VERSION, 1, 0);
    static const bool declared = [] {
        // The lower limit of 0.001 keeps the reciprocal taken in EvalColor at 1000 or less for
        // values within the range.
        ParamDef size =
            Ranged(Def(noise_param::kSize, "Size", TYPE_FLOAT, true), 50.0f, 0.001f, 1.0e6f);
        size.ctrl_type = TYPE_SPINNER;
        size.spin_type = EDITTYPE_POS_UNIVERSE;
        ParamDef a = Def(noise_param::kColor1, "Color1", TYPE_FRGBA, true);
        a.def.c = AColor(0, 0, 0, 1);
        ParamDef b = Def(noise_param::kColor2, "Color2", TYPE_FRGBA, true);
        b.def.c = AColor(1, 1, 1, 1);
        // The chain stops at the first parameter that is refused, so the later ones would not be
        // declared either.
        return block.AddParam(size) && block.AddParam(a) && block.AddParam(b);
    }();
    (void)declared;
    return &desc;
}

// File name and map channel are declared as not animatable; tiling and offset can carry keys.
ClassDesc2* GetBitmapTexDesc() {
    static HostTexDesc<BitmapTex> desc("Bitmap", kBitmapTexClassID);
    static ParamBlockDesc2 block(0, "Parameters", 0, &desc, P_AUTO_CONSTRUCT | P_VERSION, 1, 0);
    static const bool declared = [] {
        ParamDef file = Def(bitmap_param::kFilename, "Filename", TYPE_FILENAME, false);
        file.asset_type = 1;
        // The integer members are set by hand because Ranged writes the float ones.
        ParamDef ch = Def(bitmap_param::kMapChannel, "MapChannel", TYPE_INT, false);
        ch.def.i = 1;
        ch.has_range = true;
        ch.range_low.i = 1;
        ch.range_high.i = 99;
        return block.AddParam(file) && block.AddParam(ch) &&
               block.AddParam(Ranged(Def(bitmap_param::kUTiling, "UTiling", TYPE_FLOAT, true), 1.0f,
                                     -1.0e6f, 1.0e6f)) &&
               block.AddParam(Ranged(Def(bitmap_param::kVTiling, "VTiling", TYPE_FLOAT, true), 1.0f,
                                     -1.0e6f, 1.0e6f)) &&
               block.AddParam(Ranged(Def(bitmap_param::kUOffset, "UOffset", TYPE_FLOAT, true), 0.0f,
                                     -1.0e6f, 1.0e6f)) &&
               block.AddParam(Ranged(Def(bitmap_param::kVOffset, "VOffset", TYPE_FLOAT, true), 0.0f,
                                     -1.0e6f, 1.0e6f));
    }();
    (void)declared;
    return &desc;
}

}  // namespace maxhost
