// Impact test codes on small scenes of rectangles, one scene per code.
#include <vector>

#include "rain_emitter/rain_impact.h"
#include "rain_test_fixture.h"

namespace {

struct Rect {
    miVector corner, u, v;
};

// A wall in the plane y = 0 facing -y, x -50..50, z 0..100.
const Rect kWall = {{-50, 0, 0}, {100, 0, 0}, {0, 0, 100}};
// A floor at z = 0, x and y -100..100.
const Rect kFloor = {{-100, -100, 0}, {200, 0, 0}, {0, 200, 0}};

struct ImpactCase {
    const char* name;
    std::vector<Rect> scene;
    miVector camera;
    miVector point;
    miVector normal;
    int code;
    // For stored drops: the expected drop (position and hidden length to 0.02).
    rainDrop expected;
};

const miVector kDir = {0.0f, 0.0995037f, -0.995037f};
constexpr float kMass = 0.75f;

std::vector<ImpactCase> cases() {
    return {
        {"visible at once on a level floor",
         {kFloor},
         {0, -50, 20},
         {0, 0, 0},
         {0, 0, 1},
         rainImpactVisible,
         {{0, 0, 0.01f}, kDir, kMass, 0.0f, 0.0f}},
        {"geometry behind the camera does not hide",
         {kFloor, {{-100, -80, 0}, {200, 0, 0}, {0, 0, 100}}},
         {0, -50, 20},
         {0, 0, 0},
         {0, 0, 1},
         rainImpactVisible,
         {{0, 0, 0.01f}, kDir, kMass, 0.0f, 0.0f}},
        {"hidden ceiling facing down",
         {{{-100, -100, 10}, {200, 0, 0}, {0, 200, 0}}},
         {0, -50, 30},
         {0, 0, 10},
         {0, 0, -1},
         rainImpactFacesDown,
         {}},
        {"camera above a canopy is uphill",
         {kWall, {{-50, -20, 60}, {100, 0, 0}, {0, 19, 0}}},
         {0, -50, 200},
         {0, 0, 50},
         {0, -1, 0},
         rainImpactUphill,
         {}},
        {"ledge within the run",
         {kWall,
          {{-50, -30, 20}, {100, 0, 0}, {0, 0, 40}},
          {{-50, -5, 45}, {100, 0, 0}, {0, 5, 0}}},
         {0, -100, 0},
         {0, 0, 50},
         {0, -1, 0},
         rainImpactObstacle,
         {}},
        {"end of the run still behind a screen",
         {kWall, {{-50, -30, 20}, {100, 0, 0}, {0, 0, 40}}},
         {0, -100, 0},
         {0, 0, 50},
         {0, -1, 0},
         rainImpactRunHidden,
         {}},
        // The screen's lower edge at z = 30 hides the wall down to z = 42.85.
        {"wall run comes into view",
         {kWall, {{-50, -30, 30}, {100, 0, 0}, {0, 0, 30}}},
         {0, -100, 0},
         {0, 0, 50},
         {0, -1, 0},
         rainImpactSurface,
         {{0, -0.01f, 42.853f}, kDir, kMass, 0.0f, 7.147f}},
        // A level floor runs toward the camera; a strip floating at y = -2
        // hides it up to y = -1.606.
        {"level floor run comes into view",
         {kFloor, {{-50, -2, 0.05f}, {100, 0, 0}, {0, 0, 0.95f}}},
         {0, -100, 10},
         {0, 0, 0},
         {0, 0, 1},
         rainImpactFloor,
         {{0, -1.606f, 0.01f}, kDir, kMass, -1.0f, 1.606f}},
    };
}

class RainImpactTest : public RainTest {};

TEST_F(RainImpactTest, CodesAndStoredDrops) {
    for (const ImpactCase& c : cases()) {
        SCOPED_TRACE(c.name);
        fake::reset();
        rain_store_release(g_rainDropStore);
        for (const Rect& r : c.scene) fake::add_quad(r.corner, r.u, r.v);
        const rainEmissionSettings settings = {{0, 0, -1}, c.camera, 0.1f};
        rainDropStore store = {nullptr, nullptr};
        const int code = rain_impact_test(&state_, store, c.point, c.normal, kDir, kMass, settings);
        EXPECT_EQ(code, c.code);
        const bool stored = c.code >= rainImpactFloor;
        ASSERT_EQ(rain_store_count(store), stored ? 1 : 0);
        if (stored) {
            const rainDrop& d = store.first->records[0];
            EXPECT_NEAR(d.position.x, c.expected.position.x, 0.02f);
            EXPECT_NEAR(d.position.y, c.expected.position.y, 0.02f);
            EXPECT_NEAR(d.position.z, c.expected.position.z, 0.02f);
            EXPECT_FLOAT_EQ(d.direction.y, kDir.y);
            EXPECT_FLOAT_EQ(d.direction.z, kDir.z);
            EXPECT_FLOAT_EQ(d.mass, kMass);
            EXPECT_FLOAT_EQ(d.dot_prod, c.expected.dot_prod);
            EXPECT_NEAR(d.hidden_length, c.expected.hidden_length, 0.02f);
        }
        rain_store_release(store);
    }
}

// The probes start from free points: a primitive the caller was shading is
// not excluded, and the caller's reference is back afterwards.
TEST_F(RainImpactTest, ProbeRestoresPrimitiveReference) {
    fake::add_quad(kFloor.corner, kFloor.u, kFloor.v);
    int marker = 0;
    state_.pri = &marker;
    EXPECT_TRUE(rain_probe(&state_, {0, 0, 5}, {0, 0, -1}, 10.0));
    EXPECT_NEAR(state_.child->dist, 5.0, 1e-6);
    EXPECT_FALSE(rain_probe(&state_, {0, 0, 5}, {0, 0, -1}, 4.0));
    EXPECT_EQ(state_.pri, &marker);
}

}  // namespace
