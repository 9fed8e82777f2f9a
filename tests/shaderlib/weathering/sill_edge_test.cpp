// Sill edges on a ledge fixture: a wall at x = -1 facing +x with a sill box
// x -1 .. 0, y -2 .. 2, z -0.2 .. 0 in front of it.
#include <cmath>

#include "shader_fixture.h"
#include "weathering/sill_edge.h"

namespace {

using namespace patinova;
using namespace patinova::weathering;

class SillEdge : public ShaderFixture {
  protected:
    void ledge_scene() {
        mock_add_quad({-1.0f, -10.0f, -10.0f}, {0.0f, 20.0f, 0.0f}, {0.0f, 0.0f, 20.0f}, kGround);
        mock_add_box({-1.0f, -2.0f, -0.2f}, {0.0f, 2.0f, 0.0f}, kOther);
    }
};

TEST_F(SillEdge, ProfileFindsTheEndsOfTheLedge) {
    ledge_scene();
    const float m = 0.01f, c = 0.3f;
    const miVector nh{0, 0, 1}, ng{1, 0, 0};
    const struct {
        float y;
        bool edge;
        float x;
        bool side;
    } cases[] = {
        {1.9f, true, 0.2f / 0.3f, false},  // end at +y: the -t side (t = -y)
        {-1.9f, true, 0.2f / 0.3f, true},  // end at -y: the +t side
        {0.0f, false, 0.0f, false},        // middle of the ledge
    };
    for (const auto& k : cases) {
        const EdgeProfile e = edge_profile(&st, {-0.5f, k.y, 0.0f}, nh, ng, c, m);
        EXPECT_EQ(e.edge, k.edge) << k.y;
        if (k.edge) {
            EXPECT_NEAR(e.x, k.x, 1e-5f) << k.y;
            EXPECT_EQ(e.side_flag, k.side) << k.y;
        }
    }
}

TEST_F(SillEdge, NarrowLedgeOpenOnBothSidesHasNoEdge) {
    mock_add_box({-1.0f, -0.1f, -0.2f}, {0.0f, 0.1f, 0.0f}, kOther);
    const EdgeProfile e = edge_profile(&st, {-0.5f, 0.0f, 0.0f}, {0, 0, 1}, {1, 0, 0}, 0.3f, 0.01f);
    EXPECT_FALSE(e.edge);
}

// The sill-edge pass from the wall above the ledge, probing down onto it:
// near an end of the ledge it gives a sill value, in the middle none.
TEST_F(SillEdge, SillPassMarksTheLedgeEnds) {
    const struct {
        float y;
        bool marked;
    } cases[] = {{1.9f, true}, {0.0f, false}};
    for (const auto& c : cases) {
        SetUp();
        ledge_scene();
        set_point({-1.0f, c.y, 0.3f}, {1, 0, 0}, mock_triangle(0));
        set_options(0);
        p.sill_edge = sill_edge::kAdd;
        p.mm_to_internal = 0.01f;
        p.sill_width = 3.0f;  // cm: 0.3 scene units
        p.sill_length = 1.0f;
        p.sill_spread = 0.0f;
        p.bias_z = 1.0f;  // axis (1, 0, -1): down onto the ledge
        p.samples = 4;
        const miColor r = shade();
        EXPECT_EQ(r.r, 0.0f);
        EXPECT_EQ(r.g, 0.0f);
        if (c.marked) {
            EXPECT_GT(r.b, 0.1f) << c.y;
            EXPECT_LT(r.b, 1.0f) << c.y;
        } else {
            EXPECT_EQ(r.b, 0.0f) << c.y;
        }
        EXPECT_EQ(mock_counters().pins, 0);
    }
}

}  // namespace
