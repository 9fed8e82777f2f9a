/*
 * Turns the text of a layer request into a checked list and interleaves the asked-for values with
 * the film colour into one image of float channels. parse_layers makes the list, layer_channels
 * names each entry's channels, and compose_layers checks the sources and collects those names
 * before it writes a pixel. The pixel loop walks the layers in the same order, so a layer's case
 * must append exactly as many floats as layer_channels names for it. Nothing is kept between
 * calls, and a failing call leaves its output argument untouched.
 */
#include "render_layers.h"

#include <limits>

#include "cryptomatte.h"
#include "pv/eye_layers.h"
#include "pv/text.h"

namespace patinova_cli {

namespace {

// The row order shows outside: parse_layers adds both mattes for "cryptomatte" in this order,
// object before material, and the error text lists the names the same way. A layer without a row
// could not be asked for by text and would get "" from layer_name.
const struct {
    Layer layer;
    const char* name;
} kLayers[] = {
    {Layer::ao, "ao"},
    {Layer::io, "io"},
    {Layer::sill, "sill"},
    {Layer::mask, "mask"},
    {Layer::depth, "depth"},
    {Layer::normal, "normal"},
    {Layer::objectid, "objectid"},
    {Layer::rain, "rain"},
    {Layer::crypto_object, "crypto_object"},
    {Layer::crypto_material, "crypto_material"},
};

// The word that asks for both ID mattes.
constexpr const char* kCryptomatte = "cryptomatte";

bool is_crypto_layer(Layer layer) {
    return layer == Layer::crypto_object || layer == Layer::crypto_material;
}

// The layer's name in the file: its channels' prefix and the header's name.
std::string crypto_layer_name(Layer layer) {
    // Everything but crypto_object comes out as "CryptoMaterial", so callers ask is_crypto_layer
    // first.
    return layer == Layer::crypto_object ? "CryptoObject" : "CryptoMaterial";
}

// The pixel's (object index, coverage) pairs from the film's object buffers.
std::vector<std::pair<std::uint32_t, float>> pixel_objects(
    const std::vector<const std::vector<pv::Color4f>*>& buffers, std::size_t i) {
    std::vector<std::pair<std::uint32_t, float>> hits;
    for (const std::vector<pv::Color4f>* b : buffers) {
        const pv::Color4f c = (*b)[i];
        // One texel packs two pairs, (r, g) and (b, a), index before coverage. The coverage marks
        // an unused slot, since index 0 is an object like the others. A texel (3, 0.75, 0, 0.25)
        // gives the pairs (3, 0.75) and (0, 0.25). The index travels as a float, which is exact up
        // to 16777216.
        if (c.g > 0.0f) hits.emplace_back(std::uint32_t(c.r), c.g);
        if (c.a > 0.0f) hits.emplace_back(std::uint32_t(c.b), c.a);
    }
    return hits;
}

std::string known_layers() {
    std::string text;
    for (const auto& l : kLayers) text += std::string(text.empty() ? "" : ", ") + l.name;
    // The word for both mattes has no row in the table and is added by hand.
    return text + ", " + kCryptomatte;
}

}  // namespace

const char* layer_name(Layer layer) {
    for (const auto& l : kLayers)
        if (l.layer == layer) return l.name;
    return "";
}

std::vector<std::string> layer_channels(Layer layer) {
    const std::string n = layer_name(layer);
    switch (layer) {
        case Layer::depth:
            return {"Z"};
        case Layer::normal:
            return {"N.X", "N.Y", "N.Z"};
        case Layer::rain:
            return {"rain.R", "rain.G", "rain.B", "rain.A"};
        case Layer::crypto_object:
        case Layer::crypto_material: {
            std::vector<std::string> channels;
            // Two ranks of (id, coverage) fill one R, G, B, A group, so six ranks give the groups
            // 00, 01 and 02, twelve channels. The rank count must be even, because compose_layers
            // writes a pair for each rank, and the fixed "0" keeps two digits only up to group 9.
            for (int group = 0; group < pv::kEyeObjectRanks / 2; ++group)
                for (const char* c : {"R", "G", "B", "A"})
                    channels.push_back(crypto_layer_name(layer) + "0" + std::to_string(group) +
                                       "." + c);
            return channels;
        }
        // The grey layers: compose_layers writes their one value three times.
        default:
            return {n + ".R", n + ".G", n + ".B"};
    }
}

bool is_weathering_layer(Layer layer) {
    return layer == Layer::ao || layer == Layer::io || layer == Layer::sill;
}

// These layers read the film's extra buffers, so run_map_render in renderer_paths.cpp uses this
// test to decide whether the eye rays must record them. Rain belongs to neither group and has its
// own two sources.
bool is_eye_layer(Layer layer) {
    return layer == Layer::mask || layer == Layer::depth || layer == Layer::normal ||
           layer == Layer::objectid || is_crypto_layer(layer);
}

std::string describe_layers(const std::vector<Layer>& layers) {
    std::string text;
    for (Layer l : layers) text += std::string(text.empty() ? ", layers " : ", ") + layer_name(l);
    return text;
}

bool parse_layers(const std::string& text, std::vector<Layer>* layers, std::string* error) {
    std::vector<Layer> out;
    std::size_t start = 0;
    // The end position still counts, so an empty text or a trailing comma yields an empty word.
    // For "ao," the second round starts at 3, the text's size, finds "" and reports it as an
    // unknown layer.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string word = pv::trim(
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        bool found = false;
        for (const auto& l : kLayers) {
            // The table is searched to its end after a match, because "cryptomatte" matches two
            // rows. After "crypto_object,cryptomatte" the second word meets crypto_object in out
            // and fails, and the message says which included layer was already there.
            const bool both = pv::iequal(word, kCryptomatte) && is_crypto_layer(l.layer);
            if (!both && !pv::iequal(word, l.name)) continue;
            for (Layer have : out) {
                if (have == l.layer) {
                    if (error)
                        *error = "--layers: '" + word + "' is given twice" +
                                 (both ? std::string(" (it includes ") + l.name + ")" : "");
                    return false;
                }
            }
            out.push_back(l.layer);
            found = true;
        }
        if (!found) {
            if (error)
                *error = "--layers: unknown layer '" + word + "' (layers: " + known_layers() + ")";
            return false;
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *layers = out;
    return true;
}

SceneNames scene_names(const pv::SceneDescription& scene) {
    SceneNames names;
    // Both lists grow by one per object, so an object's index finds its name and its material's
    // name alike.
    for (const pv::SceneObject& o : scene.objects) {
        names.objects.push_back(o.name);
        names.materials.push_back(kWeatheringMaterial);
    }
    return names;
}

bool compose_layers(const pv::Film& film, const pv::PixelWindow& window,
                    const std::vector<Layer>& layers, const LayerSources& src,
                    pv::LayeredImage* image, std::string* error) {
    const std::vector<pv::Color4f>* normal = film.buffer(pv::kEyeNormalBuffer);
    // Its channels are read below as depth in red, label in green and coverage in blue.
    const std::vector<pv::Color4f>* info = film.buffer(pv::kEyeInfoBuffer);
    pv::LayeredImage img;
    img.frame_width = film.width();
    img.frame_height = film.height();
    img.window = pv::window_or_full(window, film.width(), film.height());
    img.channels = {"R", "G", "B", "A"};
    std::vector<const std::vector<pv::Color4f>*> objects;
    // Absent buffers are left out, so the count compared further down tells whether the full set
    // is there.
    for (const char* name : pv::kEyeObjectBuffers)
        if (film.buffer(name) != nullptr) objects.push_back(film.buffer(name));
    for (Layer l : layers) {
        // Layers other than the mattes get material_names here too, but the pointer is looked at
        // only behind is_crypto_layer.
        const std::vector<std::string>* names =
            l == Layer::crypto_object ? src.object_names : src.material_names;
        // An eye layer needs both buffers even if it reads just one, and a matte needs its name
        // list besides.
        const bool missing =
            (is_weathering_layer(l) && src.weathering == nullptr) ||
            (is_eye_layer(l) && (normal == nullptr || info == nullptr)) ||
            (l == Layer::rain && (src.before_rain == nullptr || src.after_rain == nullptr)) ||
            (is_crypto_layer(l) &&
             (names == nullptr || objects.size() != std::size(pv::kEyeObjectBuffers)));
        if (missing) {
            if (error)
                *error =
                    std::string("--layers: the render has no values for '") + layer_name(l) + "'";
            return false;
        }
        for (const std::string& c : layer_channels(l)) img.channels.push_back(c);
        if (is_crypto_layer(l))
            for (auto& a : cryptomatte_attributes(crypto_layer_name(l), *names))
                img.attributes.push_back(std::move(a));
    }
    const pv::PixelWindow& w = img.window;
    // Room for the whole window at once: 100 x 50 pixels with R, G, B, A and ao are 5000 x 7 =
    // 35000 floats.
    img.pixels.reserve(std::size_t(w.width()) * std::size_t(w.height()) * img.channels.size());
    for (int y = w.y0; y < w.y1; ++y) {
        for (int x = w.x0; x < w.x1; ++x) {
            // The sources are frame-sized while only the window is walked, so the index uses the
            // film's width. In a frame 640 wide, x = 10 and y = 2 give 1290.
            const std::size_t i = std::size_t(y) * std::size_t(film.width()) + std::size_t(x);
            const pv::Color4f c = film.color()[i];
            img.pixels.insert(img.pixels.end(), {c.r, c.g, c.b, c.a});
            for (Layer l : layers) {
                float v = 0.0f;
                switch (l) {
                    case Layer::ao:
                    case Layer::io:
                    case Layer::sill: {
                        const pv::Color4f f = (*src.weathering)[i];
                        v = l == Layer::ao ? f.r : l == Layer::io ? f.g : f.b;
                        img.pixels.insert(img.pixels.end(), {v, v, v});
                        break;
                    }
                    case Layer::mask:
                        v = (*info)[i].b;
                        img.pixels.insert(img.pixels.end(), {v, v, v});
                        break;
                    case Layer::objectid:
                        v = (*info)[i].g;
                        img.pixels.insert(img.pixels.end(), {v, v, v});
                        break;
                    case Layer::depth:
                        // Nothing hit: infinitely far, not at the lens.
                        img.pixels.push_back((*info)[i].b > 0.0f
                                                 ? (*info)[i].r
                                                 : std::numeric_limits<float>::infinity());
                        break;
                    case Layer::normal: {
                        const pv::Color4f n = (*normal)[i];
                        img.pixels.insert(img.pixels.end(), {n.r, n.g, n.b});
                        break;
                    }
                    case Layer::rain: {
                        // rain_out adds to red and blue and sets green of a
                        // marked pixel; blue always grows where it marks.
                        const pv::Color4f a = (*src.before_rain)[i], b = (*src.after_rain)[i];
                        // Red and blue are differences, but green is taken as it stands after the
                        // shaders, since they replace it. Before (0.2, 0.3, 0.4) and after (0.5,
                        // 0.1, 0.6) give (0.3, 0.1, 0.2) with alpha 1.
                        if (b.b != a.b)
                            img.pixels.insert(img.pixels.end(), {b.r - a.r, b.g, b.b - a.b, 1.0f});
                        else
                            img.pixels.insert(img.pixels.end(), {0.0f, 0.0f, 0.0f, 0.0f});
                        break;
                    }
                    case Layer::crypto_object:
                    case Layer::crypto_material: {
                        const std::size_t ranks = std::size_t(pv::kEyeObjectRanks);
                        const std::vector<CryptomatteRank> r = cryptomatte_ranks(
                            pixel_objects(objects, i),
                            *(l == Layer::crypto_object ? src.object_names : src.material_names),
                            ranks);
                        // A pixel with fewer hits is padded with zero pairs: two ranks found out
                        // of six leave four pairs of 0, 0. Without them the channels of every
                        // later pixel would shift.
                        for (std::size_t k = 0; k < ranks; ++k) {
                            if (k < r.size())
                                img.pixels.insert(img.pixels.end(),
                                                  {cryptomatte_float(r[k].id), r[k].coverage});
                            else
                                img.pixels.insert(img.pixels.end(), {0.0f, 0.0f});
                        }
                        break;
                    }
                }
            }
        }
    }
    *image = std::move(img);
    return true;
}

}  // namespace patinova_cli
