/*
 * Turns a texture map and the maps plugged into it into a JSON tree, and builds live maps back
 * from such a tree. SaveMap walks the parameter blocks and hands each value to ValueJson, which
 * calls SaveMap again for a map slot, so nesting in the JSON follows nesting in the scene. LoadMap
 * goes the other way: it creates the map by class id, fills a new block per record through
 * JsonValue and ClampToRange, then attaches the block to the map. A scalar that does not fit costs
 * a warning and the load goes on, while a structural failure at any depth deletes the map under
 * construction and returns null with an error text.
 */
#include "maxhost/scene_maps_io.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "max/param_block2.h"
#include "maxhost/param_text.h"

namespace maxhost {

using nlohmann::json;

namespace {

// The JSON shape depends on the parameter's kind alone: a number, a four-element array for a
// color, three for a point, a string, or a nested record for a map. JsonValue must keep accepting
// each non-map shape written here.
json ValueJson(const ParamDef& d, const PB2Value& v) {
    switch (KindOf(d.type)) {
        case ValueKind::Float:
            return v.f;
        case ValueKind::Int:
            return v.i;
        case ValueKind::Color:
            return json::array({v.c.r, v.c.g, v.c.b, v.c.a});
        case ValueKind::Point:
            return json::array({v.p.x, v.p.y, v.p.z});
        case ValueKind::Text:
            return v.s;
        case ValueKind::Map:
            // An empty slot is written as null, which LoadMap skips on the way back.
            return v.m ? SaveMap(v.m) : json(nullptr);
    }
    return json(nullptr);
}

// Reads a stored value of the parameter's type; false when the JSON kind does not fit.
bool JsonValue(const ParamDef& d, const json& j, PB2Value* v) {
    switch (KindOf(d.type)) {
        case ValueKind::Float:
            // The finite test runs after narrowing to float, so 1e39, which is finite as a double,
            // is refused too.
            if (!j.is_number() || !std::isfinite(j.get<float>())) return false;
            v->f = j.get<float>();
            return true;
        case ValueKind::Int:
            // A boolean is accepted for an integer parameter: true becomes 1, false becomes 0.
            if (j.is_boolean()) {
                v->i = j.get<bool>() ? 1 : 0;
                return true;
            }
            if (!j.is_number_integer()) return false;
            // The unsigned case is compared as 64-bit unsigned, so a huge value cannot turn
            // negative before the test. 4294967295 is above 2147483647 and is refused here instead
            // of being narrowed to -1.
            if (j.is_number_unsigned()
                    ? j.get<std::uint64_t>() > std::uint64_t(INT32_MAX)
                    : (j.get<std::int64_t>() < INT32_MIN || j.get<std::int64_t>() > INT32_MAX))
                return false;
            v->i = j.get<int>();
            return true;
        case ValueKind::Color:
            // SaveMap writes four components; three are also accepted, and alpha is then 1, so
            // [0.2, 0.4, 0.6] loads as an opaque color.
            if (!j.is_array() || (j.size() != 4 && j.size() != 3)) return false;
            // All components are checked before the first is stored, so a refused array leaves the
            // output untouched.
            for (const json& c : j)
                if (!c.is_number() || !std::isfinite(c.get<float>())) return false;
            v->c = AColor(j[0].get<float>(), j[1].get<float>(), j[2].get<float>(),
                          j.size() == 4 ? j[3].get<float>() : 1.0f);
            return true;
        case ValueKind::Point:
            if (!j.is_array() || j.size() != 3) return false;
            for (const json& c : j)
                if (!c.is_number() || !std::isfinite(c.get<float>())) return false;
            v->p = Point3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
            return true;
        case ValueKind::Text:
            if (!j.is_string()) return false;
            v->s = j.get<std::string>();
            return true;
        // Map parameters end here as well; LoadMap handles them before it calls this function.
        default:
            return false;
    }
}

// A stored number outside the parameter's declared range is brought to the
// nearest bound (the controls could never have set it). The warning for it
// when it was; "" otherwise.
std::string ClampToRange(const ParamDef& d, PB2Value* v) {
    // Colors, points and texts pass through unchanged even when a range is declared, since just
    // the float and int kinds are clamped below.
    if (!d.has_range) return std::string();
    const std::string what = "\"" + d.int_name + "\"";
    if (KindOf(d.type) == ValueKind::Float) {
        const float c = std::clamp(v->f, d.range_low.f, d.range_high.f);
        // Equality means the value was already in range. This relies on JsonValue having refused
        // NaN, which never compares equal to itself.
        if (c == v->f) return std::string();
        // The text has to be built before the value is overwritten, because it reports the stored
        // number. With a range of 0 to 1, a stored 1.5 is reported as 1.5 and then becomes 1.
        const std::string text = maxhost::OutsideRangeText(d, what, v->f);
        v->f = c;
        return text + "; " + maxhost::ShownNumber(d, c) + " is used";
    }
    if (KindOf(d.type) == ValueKind::Int) {
        const int c = std::clamp(v->i, d.range_low.i, d.range_high.i);
        if (c == v->i) return std::string();
        const std::string text = maxhost::OutsideRangeText(d, what, v->i);
        v->i = c;
        return text + "; " + maxhost::ShownNumber(d, c) + " is used";
    }
    return std::string();
}

}  // namespace

// A null map gives JSON null rather than an empty record. Otherwise the record holds the class id,
// the names and a list of blocks whose parameters are keyed by internal name, which is what
// LoadMap looks them up by.
json SaveMap(Texmap* map) {
    json rec;
    if (map == nullptr) return json(nullptr);
    rec["class"] = json::array({map->ClassID().PartA(), map->ClassID().PartB()});
    MSTR cls;
    map->GetClassName(cls);
    rec["className"] = cls;
    rec["name"] = map->GetName();
    json blocks = json::array();
    for (int b = 0, nb = map->NumParamBlocks(); b < nb; ++b) {
        IParamBlock2* pb = map->GetParamBlock(b);
        if (pb == nullptr) continue;
        ParamBlockDesc2* desc = pb->GetDesc();
        json jb;
        jb["name"] = desc->int_name;
        jb["id"] = desc->ID;
        jb["version"] = desc->version;
        json params = json::object();
        for (const ParamDef& d : desc->paramdefs) {
            const int nk = pb->NumKeys(d.id);
            // An animated parameter becomes an object with a "keys" list of [time, value] pairs.
            // LoadMap tells it from a constant by that object, as no constant other than a map is
            // written as one.
            if (nk > 0) {
                json keys = json::array();
                for (int k = 0; k < nk; ++k) {
                    TimeValue t;
                    PB2Value v;
                    pb->GetKey(d.id, k, t, v);
                    keys.push_back(json::array({t, ValueJson(d, v)}));
                }
                params[d.int_name] = json{{"keys", keys}};
            } else {
                PB2Value v;
                Interval iv = FOREVER;
                // Without keys, the value is read at time 0, and LoadMap sets it at time 0 again.
                // The validity interval is required by the call and its result is not used.
                pb->GetValue(d.id, 0, v, iv);
                params[d.int_name] = ValueJson(d, v);
            }
        }
        jb["params"] = params;
        blocks.push_back(jb);
    }
    rec["blocks"] = blocks;
    return rec;
}

// Returns the finished map, or null with the reason in error. Both output pointers may be null.
// Warnings gathered before a failure stay in the list.
Texmap* LoadMap(const json& rec, const ClassDirectory& classes, std::vector<std::string>* warnings,
                std::string* error) {
    auto fail = [&](const std::string& text) -> Texmap* {
        if (error) *error = text;
        return nullptr;
    };
    auto warn = [&](const std::string& text) {
        if (warnings) warnings->push_back(text);
    };
    // The order of these tests matters: the record is const, and indexing a const JSON object by a
    // missing key is not allowed, so contains() must come first.
    if (!rec.is_object() || !rec.contains("class") || !rec["class"].is_array() ||
        rec["class"].size() != 2 || !rec["class"][0].is_number_unsigned() ||
        !rec["class"][1].is_number_unsigned())
        return fail("map record without a class identity [a, b]");
    const Class_ID id(rec["class"][0].get<ULONG>(), rec["class"][1].get<ULONG>());
    Texmap* map = classes.CreateTexmap(id, true, error);
    if (map == nullptr) {
        // The class name in the record serves the message alone; the lookup goes by id.
        if (rec.contains("className") && rec["className"].is_string() && error)
            *error += " (\"" + rec["className"].get<std::string>() + "\")";
        return nullptr;
    }
    if (rec.contains("name") && rec["name"].is_string())
        map->SetName(rec["name"].get<std::string>());
    ClassDesc* cd = classes.Find(TEXMAP_CLASS_ID, id);
    auto* cd2 = static_cast<ClassDesc2*>(cd);  // every map class of the host is a ClassDesc2
    // Taken after SetName, so messages carry the name from the record.
    const std::string mapName =
        map->GetName().empty() ? std::string("map") : "map \"" + map->GetName() + "\"";

    std::string err;
    // A break inside the parameter loop leaves that loop alone, so this flag carries the failure
    // out to the block loop and to the cleanup at the end.
    bool ok = true;
    if (rec.contains("blocks") && rec["blocks"].is_array()) {
        for (const json& jb : rec["blocks"]) {
            if (!jb.is_object() || !jb.contains("id") || !jb["id"].is_number_integer()) {
                ok = false;
                err = mapName + ": parameter block record without an id";
                break;
            }
            ParamBlockDesc2* desc =
                cd2->GetParamBlockDescByID(static_cast<BlockID>(jb["id"].get<int>()));
            // An unknown block is dropped with a warning, whereas a block record without an id,
            // above, fails the whole map.
            if (desc == nullptr) {
                warn(mapName + ": skipped unknown parameter block " +
                     std::to_string(jb["id"].get<int>()));
                continue;
            }
            if (jb.contains("version") && jb["version"].is_number_integer() &&
                jb["version"].get<int>() != desc->version)
                warn(mapName + ": block \"" + desc->int_name + "\" was saved with version " +
                     std::to_string(jb["version"].get<int>()) +
                     ", restored by parameter name into version " + std::to_string(desc->version));
            // Parameters that the record lacks, or that are skipped below, keep what the new block
            // was created with.
            IParamBlock2* pb = CreateParameterBlock2(desc, map);
            if (jb.contains("params") && jb["params"].is_object()) {
                for (auto it = jb["params"].begin(); it != jb["params"].end(); ++it) {
                    const int index = desc->NameToIndex(it.key().c_str());
                    if (index < 0) {
                        warn(mapName + ": skipped unknown parameter \"" + it.key() + "\"");
                        continue;
                    }
                    const ParamDef& d = desc->paramdefs[index];
                    const json& jv = it.value();
                    if (KindOf(d.type) == ValueKind::Map) {
                        if (jv.is_null()) continue;
                        std::string subErr;
                        // The nested error goes to its own string so that the path can be put in
                        // front of it, one level per return: a bad record in slot "tint" of map
                        // "A" reads: map "A", tint: map record without a class identity [a, b].
                        // Warnings share one list across all levels.
                        Texmap* sub = LoadMap(jv, classes, warnings, &subErr);
                        if (sub == nullptr) {
                            ok = false;
                            err = mapName + ", " + d.int_name + ": " + subErr;
                            break;
                        }
                        pb->SetValue(d.id, 0, sub);
                        continue;
                    }
                    if (jv.is_object() && jv.contains("keys") && jv["keys"].is_array()) {
                        for (const json& k : jv["keys"]) {
                            PB2Value v;
                            if (!k.is_array() || k.size() != 2 || !k[0].is_number_integer() ||
                                k[0].get<std::int64_t>() < INT32_MIN ||
                                k[0].get<std::int64_t>() > INT32_MAX || !JsonValue(d, k[1], &v)) {
                                warn(mapName + ": skipped a malformed key of \"" + d.int_name +
                                     "\"");
                                // Just this key is lost; the other keys of the parameter are still
                                // set.
                                continue;
                            }
                            const std::string clamped = ClampToRange(d, &v);
                            if (!clamped.empty()) warn(mapName + ": " + clamped);
                            pb->SetKey(d.id, k[0].get<TimeValue>(), v);
                        }
                        continue;
                    }
                    PB2Value v;
                    if (!JsonValue(d, jv, &v)) {
                        warn(mapName + ": skipped \"" + d.int_name +
                             "\", its stored value has the wrong type or is out of range");
                        continue;
                    }
                    const std::string clamped = ClampToRange(d, &v);
                    if (!clamped.empty()) warn(mapName + ": " + clamped);
                    pb->SetValue(d.id, 0, v);
                }
            }
            if (!ok) {
                // The block is not attached to the map yet, so it is deleted separately here.
                pb->DeleteThis();
                break;
            }
            // Success needs both the status and a read-back showing that the map now holds this
            // very block.
            if (map->ReplaceReference(desc->ref_no, pb) != REF_SUCCEED ||
                map->GetReference(desc->ref_no) != pb) {
                pb->DeleteThis();
                ok = false;
                err = mapName + ": the map did not take its block \"" + desc->int_name + "\"";
                break;
            }
        }
    }
    // Callers never receive a partly restored map. A record without a "blocks" array does not
    // count as a failure and returns the map as its class created it, with the stored name if
    // there is one.
    if (!ok) {
        map->DeleteThis();
        return fail(err);
    }
    return map;
}

}  // namespace maxhost
