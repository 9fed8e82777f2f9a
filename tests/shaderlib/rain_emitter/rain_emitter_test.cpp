// The emitter end to end on a floor seen from a low camera: one emission per
// render, the log lines, the particle file, Lmax 0, threads and a failed
// allocation.
#include <atomic>
#include <thread>
#include <vector>

#include "rain_emitter/particle_file.h"
#include "rain_emitter/rain_out.h"
#include "rain_test_fixture.h"

namespace {

// The floor and camera are placed so that drops land where the camera sees them, which lets a test
// expect as many visible hits as drops. An emitting call leaves its result alone and later calls
// return grey, so presetting a result to kUntouched shows which kind of call ran.
class RainEmitterTest : public RainTest {
  protected:
    void SetUp() override {
        // The base SetUp resets the fake renderer, so it has to run before the scene is added.
        RainTest::SetUp();
        fake::add_quad({-3000, -3000, 0}, {6000, 0, 0}, {0, 6000, 0});
        fake::set_camera({0, -1500, 170});
    }
    static rainEmitterParams params(int count, float max_flight) {
        rainEmitterParams p{};
        p.count = count;
        p.max_flight = max_flight;
        return p;
    }
    int stored_in_file() {
        const std::string file = read_file(particle_path());
        const auto at = file.find("NumParticles=");
        // Skips the 13 characters of "NumParticles="; atoi then stops at the semicolon. A missing
        // file reads as an empty string and gives -1, so an expected 0 also proves that a header
        // was written.
        return at == std::string::npos ? -1 : std::atoi(file.c_str() + at + 13);
    }
    const miColor kUntouched = {-1, -1, -1, -1};
    const miColor kGrey = {0.2f, 0.2f, 0.2f, 0.0f};
};

bool same(const miColor& a, const miColor& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST_F(RainEmitterTest, OneEmissionPerRenderUntilInstanceExit) {
    EXPECT_EQ(rainEmitter_version(), 1);
    miBoolean request = miFALSE;
    // Null parameters mark the shader-level init, which has to request instance calls; the
    // instance exit below depends on them.
    rainEmitter_init(&state_, nullptr, &request);
    EXPECT_EQ(request, miTRUE);

    rainEmitterParams p = params(50000, 1e5f);
    miColor result = kUntouched;
    EXPECT_EQ(rainEmitter(&result, &state_, &p), miTRUE);
    EXPECT_TRUE(same(result, kUntouched));
    EXPECT_EQ(rain_store_count(g_rainDropStore), 50000);
    EXPECT_EQ(stored_in_file(), 50000);
    // The progress line is expected to lag the final total by one visible hit, 49999 against
    // 50000.
    EXPECT_TRUE(fake::has_message(
        false, "rain:  emitted 50000 drops. 49999 hit visible part of building/street/etc  "));
    EXPECT_TRUE(fake::has_message(
        false, "rain emission: total 50000 drops. Total hits 50000, visible hits 50000"));

    // Later calls in the render are constant and trace nothing.
    const long probes = fake::probe_count();
    EXPECT_EQ(rainEmitter(&result, &state_, &p), miTRUE);
    EXPECT_TRUE(same(result, kGrey));
    EXPECT_EQ(fake::probe_count(), probes);

    // The shader-level exit does not reset; the instance exit does, and the
    // next render appends to the store that rain_out has not emptied.
    rainEmitter_exit(&state_, nullptr);
    // Preset again, so that the grey checked below cannot be left over from the previous call.
    result = kUntouched;
    rainEmitter(&result, &state_, &p);
    EXPECT_TRUE(same(result, kGrey));
    rainEmitter_exit(&state_, &p);
    p.count = 10;
    result = kUntouched;
    rainEmitter(&result, &state_, &p);
    EXPECT_TRUE(same(result, kUntouched));
    EXPECT_EQ(rain_store_count(g_rainDropStore), 50010);
    // The file is written from the whole store, so it holds 50000 + 10 records and not just the
    // new ten.
    EXPECT_EQ(stored_in_file(), 50010);
}

TEST_F(RainEmitterTest, ZeroFlightLengthTracesNothing) {
    rainEmitterParams p = params(100, 0.0f);
    miColor result = kUntouched;
    EXPECT_EQ(rainEmitter(&result, &state_, &p), miTRUE);
    EXPECT_EQ(fake::probe_count(), 0);
    EXPECT_EQ(g_rainDropStore.first, nullptr);
    EXPECT_TRUE(
        fake::has_message(false, "rain emission: total 100 drops. Total hits 0, visible hits 0"));
    EXPECT_EQ(stored_in_file(), 0);
}

TEST_F(RainEmitterTest, ExactlyOneEmittingCallAcrossThreads) {
    rainEmitterParams p = params(500, 1e5f);
    std::atomic<int> emitting{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            miState state;
            fake::init_state(&state, &camera_);
            state.thread = t;
            // Holds the threads until all have been created, so that their first calls compete for
            // the one emission.
            while (!go.load()) {
            }
            for (int k = 0; k < 50; ++k) {
                miColor result = kUntouched;
                rainEmitter(&result, &state, &p);
                if (same(result, kUntouched)) ++emitting;
            }
        });
    }
    go = true;
    for (auto& th : threads) th.join();
    // Of the 8 * 50 = 400 calls, one may leave its result untouched. The joins above also make it
    // valid to read the store without a lock.
    EXPECT_EQ(emitting.load(), 1);
    EXPECT_EQ(rain_store_count(g_rainDropStore), 500);
}

// Without memory for the records every drop is lost (but counted), the file
// holds none, and rain_out reports the store as inaccessible and keeps it.
TEST_F(RainEmitterTest, FailedAllocationLosesDropsAndIsReported) {
    // One block of records takes 250000 * 36 = 9000000 bytes, above this limit of 1048576, while
    // the small block structure still fits. That is why the store ends up with a first block but
    // no records.
    fake::fail_allocations_larger_than(1 << 20);
    rainEmitterParams p = params(100, 1e5f);
    miColor result = kUntouched;
    EXPECT_EQ(rainEmitter(&result, &state_, &p), miTRUE);
    int reports = 0;
    for (const auto& m : fake::messages()) {
        if (m.error && m.text == "Insufficient memory to store rain drops") ++reports;
    }
    // One report for the whole emission, although all 100 drops are lost.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(fake::has_message(
        false, "rain emission: total 100 drops. Total hits 100, visible hits 100"));
    EXPECT_EQ(stored_in_file(), 0);

    fake::set_image(4, 4, {0, 0, 0, 1});
    EXPECT_EQ(rain_out(nullptr, &state_, nullptr), miFALSE);
    EXPECT_TRUE(fake::has_message(true, "rain output shader - access to particles failed"));
    // The failing path must also close whatever images it opened.
    EXPECT_EQ(fake::image_closes(), fake::image_opens());
    EXPECT_NE(g_rainDropStore.first, nullptr);
}

}  // namespace
