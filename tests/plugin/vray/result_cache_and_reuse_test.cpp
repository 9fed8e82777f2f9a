// The per-thread result cache and the reuse image.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <dlfcn.h>
#include <unistd.h>

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include "plugin/vray/result_cache.h"
#include "plugin/vray/reuse_image.h"

namespace patinova {
namespace vray {
namespace {

// The arguments of store and lookup start with thread, slot and key. A lookup succeeds if the
// thread exists, the slot lies below the count and the stored key matches.
TEST(ResultCache, TablesGrowInStepsOfThirtyOnTheirOwnBlocks) {
    ResultCache cache;
    ASSERT_TRUE(cache.build(3));
    for (int i = 0; i < 3; ++i) {
        const CacheTable* t = cache.table(i);
        ASSERT_NE(t, nullptr);
        // With starts on 128-byte boundaries, no two threads' tables share such a block.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(t) % 128, 0u);
        EXPECT_EQ(t->count, 0);
        EXPECT_EQ(t->step, 30);
        // A built table has no room for entries yet; the first store allocates it.
        EXPECT_EQ(t->capacity, 0);
    }

    const AColor c(0.1f, 0.2f, 0.3f, 1.0f);
    const Color fc(0.4f, 0.5f, 0.6f);
    ASSERT_TRUE(cache.store(1, 0, 42, c, fc));
    EXPECT_EQ(cache.table(1)->count, 1);
    EXPECT_EQ(cache.table(1)->capacity, 30);
    // Slot 30 is the first one past a capacity of 30, so the table grows to 60. The count becomes
    // the highest slot plus one, 31, although slots 1 to 29 were never stored.
    ASSERT_TRUE(cache.store(1, 30, 43, c, fc));
    EXPECT_EQ(cache.table(1)->count, 31);
    EXPECT_EQ(cache.table(1)->capacity, 60);
    // Slot 59 is the last that fits into 60, and slot 60 below forces the step to 90.
    ASSERT_TRUE(cache.store(1, 59, 44, c, fc));
    EXPECT_EQ(cache.table(1)->capacity, 60);
    ASSERT_TRUE(cache.store(1, 60, 45, c, fc));
    EXPECT_EQ(cache.table(1)->capacity, 90);

    AColor outC;
    Color outF;
    ASSERT_TRUE(cache.lookup(1, 0, 42, outC, outF));  // survived two regrowths
    EXPECT_EQ(outC, c);
    EXPECT_EQ(outF, fc);
    EXPECT_FALSE(cache.lookup(1, 0, 43, outC, outF));   // other key
    // Slot 61 lies within the capacity of 90 but not below the count of 61, so the count has to be
    // the limit.
    EXPECT_FALSE(cache.lookup(1, 61, 45, outC, outF));  // beyond the count
    EXPECT_FALSE(cache.lookup(0, 0, 42, outC, outF));   // other thread's table
    EXPECT_FALSE(cache.store(3, 0, 1, c, fc));          // no such thread
    EXPECT_FALSE(cache.lookup(-1, 0, 42, outC, outF));

    // A new hit at the same slot replaces the old one.
    ASSERT_TRUE(cache.store(1, 0, 50, AColor(), Color()));
    EXPECT_FALSE(cache.lookup(1, 0, 42, outC, outF));

    cache.reset();
    // No tables remain, so thread 1, valid until now, must be refused like an index out of range.
    EXPECT_EQ(cache.threadCount(), 0);
    EXPECT_FALSE(cache.lookup(1, 0, 50, outC, outF));
}

// With four equal pixels the result does not depend on position or filter. The caller releases the
// bitmap with DeleteThis.
Bitmap* uniform_bitmap(float r, float g) {
    BMM_Color_fl px[4];
    for (BMM_Color_fl& p : px) p = BMM_Color_fl{r, g, 0.0f, 0.0f};
    return TheManager->Create(2, 2, px);
}

TEST(ReuseLookup, ValuesByGammaAndEnabledPasses) {
    Bitmap* bm = uniform_bitmap(0.5f, 0.25f);
    const Point2 uv(0.3f, 0.6f);
    // With both passes on the result is the red 0.5, not the sum 0.75. The first flag alone
    // selects green, as the next check shows, and the second alone selects red.
    EXPECT_FLOAT_EQ(reuse_value(*bm, uv, 0.5f, 0.5f, 1.0f, true, true), 0.5f);
    EXPECT_NEAR(reuse_value(*bm, uv, 0.5f, 0.5f, 2.2f, true, false), std::pow(0.25f, 2.2f), 1e-6f);
    EXPECT_NEAR(reuse_value(*bm, uv, 0.5f, 0.5f, 2.2f, true, false), 0.047f, 5e-4f);
    EXPECT_EQ(reuse_value(*bm, uv, 0.5f, 0.5f, 1.0f, false, false), 0.0f);
    bm->DeleteThis();
}

TEST(ReuseLookup, RowsRunFromTheTopAndTheFilterAveragesAPixel) {
    // Top row red 1, bottom row red 0.
    BMM_Color_fl px[4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    Bitmap* bm = TheManager->Create(2, 2, px);
    // A footprint of 0.5 is one pixel of this two-pixel image. Centred at v = 0.75 it covers just
    // the top row; at 0.5 it takes half of each row, (1 + 0) / 2 = 0.5.
    bm->SetFilter(BMM_FILTER_PYRAMID);
    // Screen v = 0.75 is the upper half of the frame.
    EXPECT_FLOAT_EQ(reuse_value(*bm, Point2(0.25f, 0.75f), 0.5f, 0.5f, 1.0f, false, true), 1.0f);
    EXPECT_FLOAT_EQ(reuse_value(*bm, Point2(0.25f, 0.25f), 0.5f, 0.5f, 1.0f, false, true), 0.0f);
    // A footprint straddling both rows averages them.
    EXPECT_FLOAT_EQ(reuse_value(*bm, Point2(0.25f, 0.5f), 0.5f, 0.5f, 1.0f, false, true), 0.5f);
    bm->DeleteThis();
}

std::string temp_path(const char* tag) {
    // The process id keeps test runs in parallel from writing to the same file.
    return std::string(::testing::TempDir()) + "patinova_reuse_" + tag + "_" +
           std::to_string(::getpid()) + ".exr";
}

// Returns void because the ASSERT macros need it. A failed one leaves this function but not the
// calling test.
void write_image(const std::string& path, float r, float g) {
    const float px[4 * 4] = {r, g, 0, 0, r, g, 0, 0, r, g, 0, 0, r, g, 0, 0};
    auto out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out);
    OIIO::ImageSpec image_spec(2, 2, 4, OIIO::TypeDesc::FLOAT);
    ASSERT_TRUE(out->open(path, image_spec));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, px));
    out->close();
}

// Dereferences the image unchecked, so one has to be loaded before the call.
float centre_red(const ReuseImage& img) {
    return reuse_value(*img.Image(), Point2(0.5f, 0.5f), 0.5f, 0.5f, 1.0f, false, true);
}

TEST(ReuseImage, SameNameIsNotReloadedAndFailedLoadKeepsTheImage) {
    const std::string a = temp_path("a"), b = temp_path("b");
    write_image(a, 0.5f, 0.25f);
    ReuseImage img;
    img.Load(nullptr);
    EXPECT_FALSE(img.Loaded());
    img.Load("");
    EXPECT_FALSE(img.Loaded());
    EXPECT_EQ(img.Name(), nullptr);

    img.Load(a.c_str());
    ASSERT_TRUE(img.Loaded());
    EXPECT_EQ(img.Image()->FilterType(), BMM_FILTER_PYRAMID);
    EXPECT_FLOAT_EQ(centre_red(img), 0.5f);

    // Still reading 0.5 after this shows that Load goes by the name and does not notice new
    // contents.
    write_image(a, 0.9f, 0.25f);  // overwritten under the same name
    img.Load(a.c_str());
    EXPECT_FLOAT_EQ(centre_red(img), 0.5f);

    // A failed load must keep the name along with the image, or Name() would no longer tell which
    // image is held.
    img.Load((a + ".missing").c_str());
    ASSERT_TRUE(img.Loaded());
    EXPECT_EQ(std::string(img.Name()), a);
    EXPECT_FLOAT_EQ(centre_red(img), 0.5f);

    write_image(b, 0.1f, 0.0f);
    img.Load(b.c_str());
    EXPECT_EQ(std::string(img.Name()), b);
    EXPECT_FLOAT_EQ(centre_red(img), 0.1f);
    std::remove(a.c_str());
    std::remove(b.c_str());
}

// The bake a reuse render reads is a plain EXR: it is read through OpenEXR's
// library, so the render maps none of OpenImageIO's couple of hundred
// libraries (which used to cost a reuse render most of its time).
bool image_library_loaded() {
    // RTLD_NOLOAD gives a handle only if the library is already mapped and never loads it, so
    // asking does not alter the answer. The handle still counts as a reference and has to be
    // closed.
    void* h = ::dlopen("libpv_image_oiio.so", RTLD_LAZY | RTLD_NOLOAD);
    if (h != nullptr) ::dlclose(h);
    return h != nullptr;
}

TEST(ReuseImage, AnExrBakeLoadsWithoutTheImageLibrary) {
    // Once mapped, the library would make the last check fail whatever this load did, so the test
    // is skipped then.
    if (image_library_loaded()) GTEST_SKIP() << "the image library was loaded before the test";
    const std::string a = temp_path("plain");
    // Writing calls OpenImageIO directly; the check looks for libpv_image_oiio.so alone.
    write_image(a, 0.75f, 0.25f);
    ReuseImage img;
    img.Load(a.c_str());
    ASSERT_TRUE(img.Loaded());
    EXPECT_FLOAT_EQ(centre_red(img), 0.75f);
    EXPECT_FALSE(image_library_loaded());
    std::remove(a.c_str());
}

}  // namespace
}  // namespace vray
}  // namespace patinova
