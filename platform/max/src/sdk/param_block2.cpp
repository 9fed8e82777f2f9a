/*
 * Stores the parameter values of one block, in one slot for each entry of its descriptor, either
 * as a constant or as a list of keys sorted by time. The typed setters go through Store, which
 * converts, calls the accessor and writes a constant, a key or a reference. The typed getters go
 * through Fetch, which interpolates and narrows the caller's validity interval. Sub-maps are held
 * as references of the block, so their pointers change through SetReference. Writes end in
 * Changed, which tells the dependents.
 */
#include "max/param_block2.h"

#include <algorithm>
#include <cmath>

#include "max/core_interface.h"
#include "max/pb_accessor.h"
#include "max/texmap.h"

namespace {

// Converts v (given as kind `from`) into the kind the parameter holds.
bool Convert(PB2Value& v, ValueKind from, ValueKind to) {
    if (from == to) return true;
    if (from == ValueKind::Int && to == ValueKind::Float) {
        v.f = static_cast<float>(v.i);
        return true;
    }
    if (from == ValueKind::Float && to == ValueKind::Int) {
        // Truncates toward zero: 2.7 becomes 2 and -2.7 becomes -2.
        v.i = static_cast<int>(v.f);
        return true;
    }
    return false;
}

float Lerp(float a, float b, float u) {
    return a + (b - a) * u;
}

PB2Value Interpolate(const PB2Value& a, const PB2Value& b, float u, ValueKind kind) {
    PB2Value r = a;
    switch (kind) {
        case ValueKind::Float:
            r.f = Lerp(a.f, b.f, u);
            break;
        case ValueKind::Int:
            // Rounds instead of truncating, so halfway between 1 and 4 the value 2.5 becomes 3.
            r.i = static_cast<int>(
                std::lround(Lerp(static_cast<float>(a.i), static_cast<float>(b.i), u)));
            break;
        case ValueKind::Color:
            r.c = AColor(Lerp(a.c.r, b.c.r, u), Lerp(a.c.g, b.c.g, u), Lerp(a.c.b, b.c.b, u),
                         Lerp(a.c.a, b.c.a, u));
            break;
        case ValueKind::Point:
            r.p = Point3(Lerp(a.p.x, b.p.x, u), Lerp(a.p.y, b.p.y, u), Lerp(a.p.z, b.p.z, u));
            break;
        // Texts and maps cannot be blended and stay at the earlier value.
        default:
            break;
    }
    return r;
}

bool SameValue(const PB2Value& a, const PB2Value& b, ValueKind kind) {
    switch (kind) {
        case ValueKind::Float:
            return a.f == b.f;
        case ValueKind::Int:
            return a.i == b.i;
        case ValueKind::Color:
            return a.c == b.c;
        case ValueKind::Point:
            return a.p == b.p;
        default:
            return true;
    }
}

// Text and map parameters are never keyed, even if their definition carries the animatable flag.
bool IsAnimatableParam(const ParamDef& d) {
    ValueKind k = KindOf(d.type);
    return d.Animatable() && k != ValueKind::Text && k != ValueKind::Map;
}

}  // namespace

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner)
    : desc_(desc), owner_(owner) {
    slots_.resize(desc_->paramdefs.size());
    for (std::size_t i = 0; i < desc_->paramdefs.size(); ++i) {
        const ParamDef& d = desc_->paramdefs[i];
        slots_[i].value = d.def;
        // A map pointer gets into a slot only by way of the reference system, so none is taken
        // over from the default.
        slots_[i].value.m = nullptr;
        // Maps a reference number to a slot index. With parameters float, map, int, map this list
        // is {1, 3}, so reference 1 is the map in slot 3.
        if (KindOf(d.type) == ValueKind::Map) mapRefIndex_.push_back(static_cast<int>(i));
    }
}

IParamBlock2::~IParamBlock2() = default;

void IParamBlock2::DeleteThis() {
    DeleteAllRefs();
    delete this;
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) const {
    const ParamDef* d = desc_->GetParamDefByID(id);
    // An unknown id also gives TYPE_FLOAT, so the result does not show whether the parameter
    // exists.
    return d ? d->type : TYPE_FLOAT;
}

IParamBlock2::Slot* IParamBlock2::FindSlot(ParamID id, const ParamDef** def) {
    int i = desc_->IDtoIndex(id);
    if (i < 0) return nullptr;
    if (def) *def = &desc_->paramdefs[i];
    return &slots_[i];
}

const IParamBlock2::Slot* IParamBlock2::FindSlot(ParamID id, const ParamDef** def) const {
    int i = desc_->IDtoIndex(id);
    if (i < 0) return nullptr;
    if (def) *def = &desc_->paramdefs[i];
    return &slots_[i];
}

void IParamBlock2::Changed(ParamID id) {
    // Set before the notification, so that dependents can already see which parameter changed.
    lastNotify_ = id;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// The given kind says which member of v is filled. The result is FALSE, with nothing changed, for
// an unknown id or a kind that cannot be converted, such as a text for a float.
BOOL IParamBlock2::Store(ParamID id, TimeValue t, PB2Value v, ValueKind given, bool callAccessor) {
    const ParamDef* d = nullptr;
    int index = desc_->IDtoIndex(id);
    if (index < 0) return FALSE;
    d = &desc_->paramdefs[index];
    ValueKind kind = KindOf(d->type);
    if (!Convert(v, given, kind)) return FALSE;
    if (d->type == TYPE_BOOL) v.i = v.i != 0 ? 1 : 0;
    // The accessor runs while the slot still holds the old value.
    if (callAccessor && d->accessor != nullptr) d->accessor->Set(v, owner_, id, 0, t);

    Slot& s = slots_[index];
    s.written = true;
    if (kind == ValueKind::Map) {
        // The map becomes this block's reference (the block owns its sub-maps).
        int ref = static_cast<int>(std::find(mapRefIndex_.begin(), mapRefIndex_.end(), index) -
                                   mapRefIndex_.begin());
        // ReplaceReference reaches SetReference, which writes the pointer into the slot; a null
        // map empties it.
        ReplaceReference(ref, v.m);
    } else if (IsAnimatableParam(*d) && GetCOREInterface()->IsAnimateOn()) {
        // In animate mode a write becomes a key at time t and leaves the other keys alone.
        SetKey(id, t, v);
        return TRUE;  // SetKey notified
    } else {
        // Outside animate mode a write replaces the whole animation by one constant, whatever t
        // is.
        s.keys.clear();
        s.value = v;
        s.value.m = nullptr;
    }
    Changed(id);
    return TRUE;
}

// Narrows valid to the span around t over which the stored value stays the same, and never widens
// it, so one interval can be passed through several calls. An unknown id gives FALSE and leaves v
// and valid alone.
BOOL IParamBlock2::Fetch(ParamID id, TimeValue t, PB2Value& v, Interval& valid) {
    const ParamDef* d = nullptr;
    const Slot* s = FindSlot(id, &d);
    if (s == nullptr) return FALSE;
    ValueKind kind = KindOf(d->type);
    // With no key or a single one the value is constant, so valid is not touched.
    if (s->keys.empty()) {
        v = s->value;
    } else if (s->keys.size() == 1) {
        v = s->keys.front().v;
    } else {
        const auto& k = s->keys;
        if (t <= k.front().t) {
            v = k.front().v;
            valid &= Interval(TIME_NegInfinity, k.front().t);
        } else if (t >= k.back().t) {
            v = k.back().v;
            valid &= Interval(k.back().t, TIME_PosInfinity);
        } else {
            // Here t lies strictly between the first and the last key, so the search always stops
            // inside the list. A t exactly on a key makes that key b, which gives u = 1.
            std::size_t j = 1;
            while (k[j].t < t) ++j;
            const Key& a = k[j - 1];
            const Key& b = k[j];
            // Two equal neighbours give a flat stretch, valid over its whole length and not just
            // at t.
            if (SameValue(a.v, b.v, kind)) {
                v = a.v;
                valid &= Interval(a.t, b.t);
            } else {
                // With keys 0 at time 0 and 10 at time 100, t = 25 gives u = 0.25 and the value
                // 2.5, valid at time 25 only.
                float u = static_cast<float>(t - a.t) / static_cast<float>(b.t - a.t);
                v = Interpolate(a.v, b.v, u, kind);
                valid &= Interval(t, t);
            }
        }
    }
    if (kind == ValueKind::Map) {
        v.m = s->value.m;
    }
    // The accessor comes last and receives the value and interval worked out above.
    if (d->accessor != nullptr) d->accessor->Get(v, owner_, id, 0, t, valid);
    return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float v, int) {
    return Store(id, t, PB2Value::Float(v), ValueKind::Float, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int v, int) {
    return Store(id, t, PB2Value::Int(v), ValueKind::Int, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Color& v, int) {
    // A colour without alpha is stored as opaque.
    return Store(id, t, PB2Value::Colour(AColor(v, 1.0f)), ValueKind::Color, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const AColor& v, int) {
    return Store(id, t, PB2Value::Colour(v), ValueKind::Color, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& v, int) {
    PB2Value x;
    x.p = v;
    return Store(id, t, x, ValueKind::Point, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* v, int) {
    return Store(id, t, PB2Value::Map(v), ValueKind::Map, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const char* v, int) {
    return Store(id, t, PB2Value::Text(v ? v : ""), ValueKind::Text, true);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const PB2Value& v, int) {
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr) return FALSE;
    // The value is taken to be of the parameter's own kind, so nothing is converted. The caller
    // must have filled the matching member.
    return Store(id, t, v, KindOf(d->type), true);
}

// Float and integer parameters can be read through either numeric getter. Other kinds return FALSE
// and leave v as it was, although valid may already have been narrowed.
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& v, Interval& valid, int) {
    PB2Value x;
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr || !Fetch(id, t, x, valid)) return FALSE;
    ValueKind k = KindOf(d->type);
    if (k == ValueKind::Float)
        v = x.f;
    else if (k == ValueKind::Int)
        v = static_cast<float>(x.i);
    else
        return FALSE;
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& v, Interval& valid, int) {
    PB2Value x;
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr || !Fetch(id, t, x, valid)) return FALSE;
    ValueKind k = KindOf(d->type);
    if (k == ValueKind::Int)
        v = x.i;
    else if (k == ValueKind::Float)
        v = static_cast<int>(x.f);
    else
        return FALSE;
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Color& v, Interval& valid, int) {
    AColor c;
    // Goes through the AColor version and then drops alpha.
    if (!GetValue(id, t, c, valid)) return FALSE;
    v = ToColor(c);
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, AColor& v, Interval& valid, int) {
    PB2Value x;
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr || KindOf(d->type) != ValueKind::Color || !Fetch(id, t, x, valid))
        return FALSE;
    v = x.c;
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& v, Interval& valid, int) {
    PB2Value x;
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr || KindOf(d->type) != ValueKind::Point || !Fetch(id, t, x, valid))
        return FALSE;
    v = x.p;
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& valid, int) {
    PB2Value x;
    const ParamDef* d = desc_->GetParamDefByID(id);
    if (d == nullptr || KindOf(d->type) != ValueKind::Map || !Fetch(id, t, x, valid)) return FALSE;
    v = x.m;
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const char*& v, Interval& valid, int) {
    const ParamDef* d = nullptr;
    Slot* s = FindSlot(id, &d);
    if (s == nullptr || KindOf(d->type) != ValueKind::Text) return FALSE;
    PB2Value x;
    // Called for the validity and the accessor. The pointer handed out is taken from the slot,
    // since x is gone when this returns.
    Fetch(id, t, x, valid);
    v = s->value.s.c_str();  // text lives in the block until the next write
    return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, PB2Value& v, Interval& valid, int) {
    return Fetch(id, t, v, valid);
}

// The Get functions that return a value cannot report failure: an unknown id or an unfitting type
// gives the starting value, here 0.
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int) {
    float v = 0.0f;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
int IParamBlock2::GetInt(ParamID id, TimeValue t, int) {
    int v = 0;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
Color IParamBlock2::GetColor(ParamID id, TimeValue t, int) {
    Color v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
AColor IParamBlock2::GetAColor(ParamID id, TimeValue t, int) {
    AColor v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int) {
    Point3 v;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int) {
    Texmap* v = nullptr;
    Interval iv = FOREVER;
    GetValue(id, t, v, iv);
    return v;
}
const char* IParamBlock2::GetStr(ParamID id, TimeValue t, int) {
    const char* v = "";
    Interval iv = FOREVER;
    // The result is never null; failure gives an empty text.
    if (!GetValue(id, t, v, iv)) return "";
    return v;
}

// Fetches each animatable parameter just for its effect on valid, so the result is the span over
// which all of them hold still. Sub-maps are not asked here.
void IParamBlock2::GetValidity(TimeValue t, Interval& valid) {
    for (const ParamDef& d : desc_->paramdefs) {
        if (!IsAnimatableParam(d)) continue;
        PB2Value x;
        Fetch(d.id, t, x, valid);
    }
}

// Adds a key, or replaces the one at the same time, without calling the accessor; Store has done
// that before it gets here. Returns FALSE for parameters that cannot be animated.
BOOL IParamBlock2::SetKey(ParamID id, TimeValue t, const PB2Value& v) {
    const ParamDef* d = nullptr;
    Slot* s = FindSlot(id, &d);
    if (s == nullptr || !IsAnimatableParam(*d)) return FALSE;
    PB2Value x = v;
    x.m = nullptr;
    if (d->type == TYPE_BOOL) x.i = x.i != 0 ? 1 : 0;
    // Finds the first key not earlier than t, which keeps the list sorted with one key per time,
    // as Fetch needs. With keys at 0 and 100, a key at 50 goes between them and a key at 100
    // overwrites the second.
    auto it = std::lower_bound(s->keys.begin(), s->keys.end(), t,
                               [](const Key& k, TimeValue tv) { return k.t < tv; });
    s->written = true;
    if (it != s->keys.end() && it->t == t)
        it->v = x;
    else
        s->keys.insert(it, Key{t, x});
    Changed(id);
    return TRUE;
}

int IParamBlock2::NumKeys(ParamID id) const {
    const Slot* s = FindSlot(id, nullptr);
    return s ? static_cast<int>(s->keys.size()) : 0;
}

BOOL IParamBlock2::GetKey(ParamID id, int index, TimeValue& t, PB2Value& v) const {
    const Slot* s = FindSlot(id, nullptr);
    // A bad id or index leaves t and v untouched.
    if (s == nullptr || index < 0 || index >= static_cast<int>(s->keys.size())) return FALSE;
    t = s->keys[index].t;
    v = s->keys[index].v;
    return TRUE;
}

bool IParamBlock2::WasSet(ParamID id) const {
    const Slot* s = FindSlot(id, nullptr);
    return s != nullptr && s->written;
}

void IParamBlock2::ClearKeys(ParamID id) {
    Slot* s = FindSlot(id, nullptr);
    if (s == nullptr || s->keys.empty()) return;
    // The first key's value becomes the constant, so the parameter does not fall back to an older
    // value.
    s->value = s->keys.front().v;
    s->keys.clear();
    Changed(id);
}

// Brings back the default, removes the keys and makes WasSet answer false again.
void IParamBlock2::Reset(ParamID id, int, BOOL, BOOL callSetHandlers) {
    const ParamDef* d = nullptr;
    Slot* s = FindSlot(id, &d);
    if (s == nullptr) return;
    s->keys.clear();
    s->written = false;
    PB2Value v = d->def;
    if (KindOf(d->type) == ValueKind::Map) v.m = nullptr;
    // A reset is never a key, whatever the animate mode.
    if (callSetHandlers && d->accessor != nullptr) d->accessor->Set(v, owner_, id, 0, 0);
    if (KindOf(d->type) == ValueKind::Map) {
        // Store swaps the reference, here for null. The accessor was called above, hence false,
        // and written is cleared again because Store sets it.
        Store(id, 0, v, ValueKind::Map, false);
        s->written = false;
        return;
    }
    s->value = v;
    Changed(id);
}

void IParamBlock2::ResetAll(BOOL updateUI, BOOL callSetHandlers) {
    for (const ParamDef& d : desc_->paramdefs) Reset(d.id, -1, updateUI, callSetHandlers);
}

IParamMap2* IParamBlock2::GetMap(MapID id) const {
    for (const auto& m : maps_)
        if (m.first == id) return m.second;
    return nullptr;
}

// Keeps one entry per id: a second call with the same id replaces the pointer.
void IParamBlock2::SetMap(MapID id, IParamMap2* map) {
    for (auto& m : maps_)
        if (m.first == id) {
            m.second = map;
            return;
        }
    maps_.emplace_back(id, map);
}

void IParamBlock2::CopyValuesFrom(IParamBlock2& other) {
    // Slots are matched by position, which is meaningful only when both blocks share one
    // descriptor; otherwise nothing is copied.
    if (other.desc_ != desc_) return;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        // Copying a map pointer would bypass the reference system, so maps are left out and Clone
        // handles them itself. Other slots are copied with their keys and written flag, and no
        // notification is sent.
        if (KindOf(desc_->paramdefs[i].type) == ValueKind::Map) continue;
        slots_[i] = other.slots_[i];
    }
}

int IParamBlock2::NumRefs() {
    return static_cast<int>(mapRefIndex_.size());
}

ReferenceTarget* IParamBlock2::GetReference(int i) {
    if (i < 0 || i >= static_cast<int>(mapRefIndex_.size())) return nullptr;
    return slots_[mapRefIndex_[i]].value.m;
}

void IParamBlock2::SetReference(int i, ReferenceTarget* target) {
    if (i < 0 || i >= static_cast<int>(mapRefIndex_.size())) return;
    // Only texture maps are accepted, which makes the cast below valid; null empties the slot.
    if (target != nullptr && target->SuperClassID() != TEXMAP_CLASS_ID) return;
    slots_[mapRefIndex_[i]].value.m = static_cast<Texmap*>(target);
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, ReferenceTarget* hTarget, PartID&,
                                         RefMessage message, BOOL) {
    if (message == REFMSG_CHANGE) {
        // Finds which parameter holds the changed map and records its id. If the same map sits in
        // several parameters, the last one is recorded.
        for (std::size_t r = 0; r < mapRefIndex_.size(); ++r)
            if (slots_[mapRefIndex_[r]].value.m == hTarget)
                lastNotify_ = desc_->paramdefs[mapRefIndex_[r]].id;
    }
    return REF_SUCCEED;
}

ReferenceTarget* IParamBlock2::Clone(RemapDir& remap) {
    // The copy shares the descriptor but has no owner, so accessors called on it receive a null
    // owner.
    auto* b = new IParamBlock2(desc_, nullptr);
    // Registered before the sub-maps are cloned, so the copy can already be found through remap
    // while that runs.
    remap.AddEntry(this, b);
    b->CopyValuesFrom(*this);
    // Sub-maps are cloned through remap and attached as references, so the copy does not point at
    // the original's maps unless remap returns them.
    for (int i = 0, n = NumRefs(); i < n; ++i) {
        ReferenceTarget* sub = GetReference(i);
        if (sub != nullptr) b->ReplaceReference(i, remap.CloneRef(sub));
    }
    BaseClone(this, b, remap);
    return b;
}

// Passes the owner to the block but does not attach it; the caller still has to call
// ReplaceReference. A null descriptor gives null.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
    if (desc == nullptr) return nullptr;
    return new IParamBlock2(desc, owner);
}
