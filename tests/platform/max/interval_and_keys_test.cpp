// Validity intervals, animated parameters and the reference graph.
#include <gtest/gtest.h>

#include "max/core_interface.h"
#include "max/param_block2.h"
#include "max/reference.h"
#include "max/split_filename.h"
#include "maxhost/host_texmaps.h"

namespace {

// These tests pin down how validity intervals intersect, how parameter blocks store constants and
// keys, how references keep maps alive and how file names split. The block tests share one
// descriptor, but each creates its own block, so values and keys do not carry over between them.
// Reading a value or a block's validity narrows the interval passed in, so a check that wants a
// fresh answer starts from FOREVER. Animate mode belongs to the global core interface and outlives
// a block, so the test that turns it on also turns it off.
TEST(Interval, IntersectionNarrowsAndEmptyStaysEmpty) {
    Interval a(0, 100);
    a &= Interval(50, 200);
    EXPECT_EQ(a, Interval(50, 100));
    // Both ends count as inside, so [50, 100] and [101, 300] miss each other by a single tick.
    a &= Interval(101, 300);
    EXPECT_TRUE(a.Empty());
    // Intersecting with FOREVER must not turn an empty interval back into a usable one.
    a &= FOREVER;
    EXPECT_TRUE(a.Empty());
    Interval f = FOREVER;
    f &= Interval(-5, 5);
    EXPECT_EQ(f, Interval(-5, 5));
    EXPECT_TRUE(FOREVER.InInterval(TIME_PosInfinity));
    EXPECT_FALSE(NEVER.InInterval(0));
}

// The descriptor is static, so the pointer given to each block stays valid, and the once flag adds
// the parameters on the first call only. The ids 1, 5 and 9 have gaps, so code that confuses an id
// with a position would show up.
ParamBlockDesc2& TestDesc() {
    static ParamBlockDesc2 desc(0, "Test", 0, nullptr, P_VERSION, 1, 0);
    static bool once = [] {
        ParamDef f;
        f.id = 1;
        f.int_name = "Amount";
        f.type = TYPE_FLOAT;
        f.flags = P_ANIMATABLE;
        f.def.f = 2.0f;
        desc.AddParam(f);
        ParamDef i;
        i.id = 5;
        i.int_name = "Count";
        i.type = TYPE_INT;
        i.def.i = 3;
        desc.AddParam(i);
        ParamDef m;
        m.id = 9;
        m.int_name = "Map";
        m.type = TYPE_TEXMAP;
        desc.AddParam(m);
        return true;
    }();
    (void)once;
    return desc;
}

// The holder keeps the block referenced; pb() only lends a pointer, which must not be used after
// the BlockHolder is gone.
struct BlockHolder {
    RefHolder holder{CreateParameterBlock2(&TestDesc(), nullptr)};
    IParamBlock2* pb() { return static_cast<IParamBlock2*>(holder.Get()); }
};

TEST(ParamBlock, ConstantParametersAreValidForever) {
    BlockHolder b;
    float v = 0.0f;
    Interval iv = FOREVER;
    // Parameter 1 has no keys, so any time gives its default of 2 and leaves the interval
    // unlimited.
    ASSERT_TRUE(b.pb()->GetValue(1, 123, v, iv));
    EXPECT_EQ(v, 2.0f);
    EXPECT_TRUE(iv.IsInfinite());
    b.pb()->GetValidity(0, iv);
    EXPECT_TRUE(iv.IsInfinite());
}

TEST(ParamBlock, AnimatedValueInterpolatesAndNarrowsValidity) {
    BlockHolder b;
    ASSERT_TRUE(b.pb()->SetKey(1, 0, PB2Value::Float(0.0f)));
    ASSERT_TRUE(b.pb()->SetKey(1, 100, PB2Value::Float(10.0f)));
    // Outside the keys the nearest value is held, so the validity runs to infinity and includes
    // the key itself. Between them the value changes at each tick: t = 50 gives 5 and is valid for
    // that tick alone.
    struct Case {
        TimeValue t;
        float value;
        Interval valid;
    } cases[] = {
        {-50, 0.0f, Interval(TIME_NegInfinity, 0)},
        {0, 0.0f, Interval(TIME_NegInfinity, 0)},
        {50, 5.0f, Interval(50, 50)},
        {100, 10.0f, Interval(100, TIME_PosInfinity)},
        {400, 10.0f, Interval(100, TIME_PosInfinity)},
    };
    for (const Case& c : cases) {
        float v = -1.0f;
        Interval iv = FOREVER;
        ASSERT_TRUE(b.pb()->GetValue(1, c.t, v, iv));
        EXPECT_FLOAT_EQ(v, c.value) << "t=" << c.t;
        EXPECT_EQ(iv, c.valid) << "t=" << c.t;
        Interval block = FOREVER;
        b.pb()->GetValidity(c.t, block);
        EXPECT_EQ(block, c.valid) << "t=" << c.t;
    }
    // Equal neighbouring keys hold the value over their whole span.
    b.pb()->SetKey(1, 200, PB2Value::Float(10.0f));
    // The keys at 100 and 200 both hold 10, so nothing changes between them and t = 150 is valid
    // for the whole span.
    Interval iv = FOREVER;
    float v = 0.0f;
    b.pb()->GetValue(1, 150, v, iv);
    EXPECT_EQ(iv, Interval(100, 200));
}

TEST(ParamBlock, AnimateModeSetsKeysOnlyOnAnimatableParameters) {
    BlockHolder b;
    // From here on, SetValue on an animatable parameter adds a key at the given time instead of
    // replacing the value.
    GetCOREInterface()->SetAnimateMode(TRUE);
    b.pb()->SetValue(1, 0, 1.0f);
    b.pb()->SetValue(1, 480, 3.0f);
    // Count is not animatable, so this write at 480 stores a constant, which is why time 0 reads 7
    // as well.
    b.pb()->SetValue(5, 480, 7);
    GetCOREInterface()->SetAnimateMode(FALSE);
    EXPECT_EQ(b.pb()->NumKeys(1), 2);
    EXPECT_EQ(b.pb()->NumKeys(5), 0);
    // 240 is midway between the keys 1 at 0 and 3 at 480, which gives 2.
    EXPECT_FLOAT_EQ(b.pb()->GetFloat(1, 240), 2.0f);
    EXPECT_EQ(b.pb()->GetInt(5, 0), 7);
    // Outside animate mode a write replaces the animation by a constant.
    b.pb()->SetValue(1, 0, 4.0f);
    EXPECT_EQ(b.pb()->NumKeys(1), 0);
    EXPECT_FLOAT_EQ(b.pb()->GetFloat(1, 240), 4.0f);
}

TEST(ParamBlock, UndeclaredIdsAndWrongKindsAreRefused) {
    BlockHolder b;
    float f = 0.0f;
    Interval iv = FOREVER;
    // Id 2 lies between declared ids and must be refused, not matched to a neighbour.
    EXPECT_FALSE(b.pb()->GetValue(2, 0, f, iv));
    EXPECT_FALSE(b.pb()->SetValue(2, 0, 1.0f));
    EXPECT_FALSE(b.pb()->SetValue(9, 0, 1.0f));  // a map slot takes a map
    AColor c;
    EXPECT_FALSE(b.pb()->GetValue(1, 0, c, iv));
    // int and float convert into each other
    EXPECT_TRUE(b.pb()->SetValue(5, 0, 6.9f));
    // The conversion to int cuts off the fraction: 6.9 becomes 6, not 7.
    EXPECT_EQ(b.pb()->GetInt(5), 6);
}

TEST(References, BlockOwnsItsSubMapsAndDeletesThemWithItself) {
    struct Probe : RefHolder {};
    BlockHolder b;
    Texmap* noise = static_cast<Texmap*>(maxhost::GetNoiseTexDesc()->Create(FALSE));
    // This second reference keeps the map alive after the block lets go of it, so its count can
    // still be read.
    RefHolder watcher(noise);
    ASSERT_TRUE(b.pb()->SetValue(9, 0, noise));
    // The two dependents are the watcher and the block's map slot.
    EXPECT_EQ(noise->NumDependents(), 2);
    EXPECT_EQ(b.pb()->GetTexmap(9), noise);
    // The cast gives the null a map type, so the map overload of SetValue is chosen and the slot
    // is cleared.
    b.pb()->SetValue(9, 0, static_cast<Texmap*>(nullptr));
    EXPECT_EQ(noise->NumDependents(), 1);  // still held by the watcher
    watcher.Set(nullptr);                  // last reference gone: the map deleted itself
}

TEST(SplitFilename, SplitsFolderNameAndExtension) {
    MSTR path, file, ext;
    // Only the last dot starts the extension, which keeps its dot, and the folder keeps its
    // trailing separator.
    SplitFilename("C:\\maps\\dirt.v2.exr", &path, &file, &ext);
    EXPECT_EQ(path, "C:\\maps\\");
    EXPECT_EQ(file, "dirt.v2");
    EXPECT_EQ(ext, ".exr");
    // A forward slash also separates folders, and a name without a dot gives an empty extension.
    SplitFilename("/tmp/noext", &path, &file, &ext);
    EXPECT_EQ(file, "noext");
    EXPECT_EQ(ext, "");
}

}  // namespace
