/*
 * Builds a binary glTF file in memory from baked objects, each becoming one mesh, one material and
 * one node with two embedded PNG textures. encode_glb fills a single model: the helpers append raw
 * data to its one buffer and return the index of what they added, and the later glTF entries refer
 * to these indices. The buffer and the sampler must therefore exist before the first object, and
 * the order of appending matters. Geometry is converted to metres, y up, on the way.
 */
#include "glb_writer.h"

#include <cstring>
#include <sstream>

#include <tiny_gltf.h>

#include "pv/png_file.h"

namespace patinova_cli {

namespace {

// Appends data to the binary buffer as a buffer view of its own, aligned
// to 4 bytes; its index.
int add_view(tinygltf::Model* m, const void* data, std::size_t size, int target) {
    // Vertex and index data need offsets that are multiples of 4, but a PNG can end anywhere:
    // after 10 bytes two zeros are added and the view starts at 12. The filler belongs to no view.
    std::vector<unsigned char>& bin = m->buffers[0].data;
    while (bin.size() % 4 != 0) bin.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bin.size();
    view.byteLength = size;
    // A target of 0 marks image data, for which the field stays unset.
    if (target != 0) view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + size);
    m->bufferViews.push_back(view);
    return int(m->bufferViews.size()) - 1;
}

// Covers its view from the start. Bounds are passed only for positions, where glTF requires them.
int add_accessor(tinygltf::Model* m, int view, int component, std::size_t count, int type,
                 std::vector<double> lo = {}, std::vector<double> hi = {}) {
    tinygltf::Accessor a;
    a.bufferView = view;
    a.componentType = component;
    a.count = count;
    a.type = type;
    a.minValues = std::move(lo);
    a.maxValues = std::move(hi);
    m->accessors.push_back(a);
    return int(m->accessors.size()) - 1;
}

// Appends an image and a texture together, and only once the encoding has succeeded. Callers read
// textures.size() beforehand to learn the new index.
bool add_png(tinygltf::Model* m, const std::string& name, const std::vector<float>& values,
             int size, int channels, bool srgb, std::string* error) {
    pv::PngImage img;
    img.width = img.height = size;
    img.channels = channels;
    img.pixels = values.data();
    img.srgb_curve = srgb;
    img.color_space = srgb ? pv::PngColorSpace::srgb : pv::PngColorSpace::linear;
    std::vector<unsigned char> png;
    if (!pv::encode_png(img, pv::PngEncoding{}, &png, error)) return false;
    tinygltf::Image image;
    image.name = name;
    image.mimeType = "image/png";
    image.bufferView = add_view(m, png.data(), png.size(), 0);
    m->images.push_back(image);
    tinygltf::Texture texture;
    texture.source = int(m->images.size()) - 1;
    // The shared sampler that encode_glb adds before its first object.
    texture.sampler = 0;
    m->textures.push_back(texture);
    return true;
}

}  // namespace

// *bytes is assigned only at the very end, so a failure leaves it as it was.
bool encode_glb(const std::vector<GlbObject>& objects, pv::Unit unit,
                std::vector<unsigned char>* bytes, std::string* error) {
    tinygltf::Model m;
    m.asset.version = "2.0";
    m.asset.generator = "patinova bake";
    m.buffers.emplace_back();
    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = sampler.wrapT = TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
    m.samplers.push_back(sampler);
    tinygltf::Scene scene;
    // glTF lengths are in metres: for a scene in centimetres this is 0.01, and a coordinate of 250
    // becomes 2.5.
    const float metres = float(pv::millimetres_per_unit(unit) / 1000.0);
    for (const GlbObject& o : objects) {
        const pv::TriangleMesh& mesh = o.mesh;
        const std::size_t nv = mesh.positions.size();
        if (mesh.uvs.size() != 2 * nv || mesh.indices.empty()) {
            *error = "object '" + o.name + "' has no texture coordinates or triangles";
            return false;
        }
        // z up to y up: (x, y, z) -> (x, z, -y), a rotation.
        std::vector<float> pos(3 * nv), nrm, uv(2 * nv);
        // Start values far outside, so the first vertex replaces them. The bounds are taken from
        // the converted floats and so match the stored positions exactly.
        std::vector<double> lo{3e38, 3e38, 3e38}, hi{-3e38, -3e38, -3e38};
        for (std::size_t i = 0; i < nv; ++i) {
            const pv::Point3f& p = mesh.positions[i];
            const float q[3] = {p.x * metres, p.z * metres, -p.y * metres};
            for (int k = 0; k < 3; ++k) {
                pos[3 * i + std::size_t(k)] = q[k];
                lo[std::size_t(k)] = std::min(lo[std::size_t(k)], double(q[k]));
                hi[std::size_t(k)] = std::max(hi[std::size_t(k)], double(q[k]));
            }
            uv[2 * i] = mesh.uvs[2 * i];
            // glTF counts v downwards from the top of the image, so 0.25 becomes 0.75.
            uv[2 * i + 1] = 1.0f - mesh.uvs[2 * i + 1];
        }
        // Normals are written only when there is one per vertex; otherwise the attribute is left
        // out.
        if (mesh.normals.size() == nv) {
            nrm.resize(3 * nv);
            for (std::size_t i = 0; i < nv; ++i) {
                // The same rotation as for the positions but without the scale to metres, so the
                // length does not change.
                const pv::Normal3f& n = mesh.normals[i];
                nrm[3 * i] = n.x;
                nrm[3 * i + 1] = n.z;
                nrm[3 * i + 2] = -n.y;
            }
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.attributes["POSITION"] = add_accessor(
            &m, add_view(&m, pos.data(), pos.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_FLOAT, nv, TINYGLTF_TYPE_VEC3, lo, hi);
        if (!nrm.empty())
            prim.attributes["NORMAL"] = add_accessor(
                &m, add_view(&m, nrm.data(), nrm.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
                TINYGLTF_COMPONENT_TYPE_FLOAT, nv, TINYGLTF_TYPE_VEC3);
        prim.attributes["TEXCOORD_0"] = add_accessor(
            &m, add_view(&m, uv.data(), uv.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_FLOAT, nv, TINYGLTF_TYPE_VEC2);
        // Indices are written as they are in memory, four bytes each. The rotation above does not
        // mirror, so the winding of the triangles stays right.
        prim.indices = add_accessor(
            &m,
            add_view(&m, mesh.indices.data(), mesh.indices.size() * 4,
                     TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
            TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, mesh.indices.size(), TINYGLTF_TYPE_SCALAR);
        // The index the material will get when it is pushed below; no other material may be added
        // in between.
        prim.material = int(m.materials.size());

        const int colour_texture = int(m.textures.size());
        if (!add_png(&m, o.name + "_color", o.color, o.size, 3, true, error)) return false;
        // Baked ao grows with occlusion, while glTF expects 1 for fully open: 0.3 is stored as
        // 0.7. The value is repeated in all three channels, and glTF reads the red one.
        std::vector<float> occlusion(o.ao.size() * 3);
        for (std::size_t i = 0; i < o.ao.size(); ++i)
            occlusion[3 * i] = occlusion[3 * i + 1] = occlusion[3 * i + 2] = 1.0f - o.ao[i];
        const int ao_texture = int(m.textures.size());
        if (!add_png(&m, o.name + "_ao", occlusion, o.size, 3, false, error)) return false;
        tinygltf::Material mat;
        mat.name = o.name;
        mat.pbrMetallicRoughness.baseColorTexture.index = colour_texture;
        // Must be set, because glTF takes a missing metallic factor as 1, fully metallic.
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        mat.pbrMetallicRoughness.roughnessFactor = 1.0;
        mat.occlusionTexture.index = ao_texture;
        m.materials.push_back(mat);

        tinygltf::Mesh gm;
        gm.name = o.name;
        gm.primitives.push_back(prim);
        m.meshes.push_back(gm);
        tinygltf::Node node;
        node.name = o.name;
        node.mesh = int(m.meshes.size()) - 1;
        m.nodes.push_back(node);
        scene.nodes.push_back(int(m.nodes.size()) - 1);
    }
    m.scenes.push_back(scene);
    m.defaultScene = 0;
    tinygltf::TinyGLTF writer;
    std::ostringstream out;
    // The two flags turn pretty printing off and the binary container on.
    if (!writer.WriteGltfSceneToStream(&m, out, false, true)) {
        *error = "the glTF writer failed";
        return false;
    }
    const std::string s = out.str();
    bytes->assign(s.begin(), s.end());
    return true;
}

}  // namespace patinova_cli
