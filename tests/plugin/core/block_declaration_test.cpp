// The block "Parameters" checked as a table against the documented one.
#include <set>

#include "expected_block_table.h"
#include "plugin_fixture.h"

namespace {

using test::Desc;

// Looks block 0 up again on each call and hands back the descriptor's own pointer.
// BlockIdentityAndRollouts checks it for null; the other tests take a non-null block as given.
ParamBlockDesc2* Block() {
    return Desc()->GetParamBlockDesc(0);
}

TEST(BlockDeclaration, BlockIdentityAndRollouts) {
    ParamBlockDesc2* b = Block();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->ID, 0);
    EXPECT_EQ(b->int_name, "Parameters");
    EXPECT_EQ(b->local_name, 6);
    EXPECT_EQ(b->version, 3);
    EXPECT_EQ(b->ref_no, 0);
    EXPECT_EQ(b->cd, Desc());
    // Each flag is tested through its own mask, so further flags may be set on the block without
    // failing here.
    EXPECT_NE(b->flags & P_AUTO_CONSTRUCT, 0);
    EXPECT_NE(b->flags & P_AUTO_UI, 0);
    EXPECT_EQ(b->Count(), 92);
    EXPECT_EQ(Desc()->GetParamBlockDescByID(0), b);
    // Rollouts are compared by position, not looked up by id, so the order 3, 5, 9, 10, 11, 8 is
    // itself part of the check. Rollout 5 is the one expected to have no dialog procedure.
    struct R {
        MapID id;
        int dialog, title;
        bool closed, hasProc;
    } rollouts[] = {{3, 115, 209, false, true}, {5, 111, 20, true, false},
                    {9, 117, 172, false, true}, {10, 118, 273, false, true},
                    {11, 119, 315, true, true}, {8, 116, 123, true, true}};
    // Fatal on purpose: the loop indexes six entries, and a shorter vector would be read past its
    // end.
    ASSERT_EQ(b->rollouts.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(b->rollouts[i].id, rollouts[i].id) << i;
        EXPECT_EQ(b->rollouts[i].dialogTemplate, rollouts[i].dialog) << i;
        EXPECT_EQ(b->rollouts[i].title, rollouts[i].title) << i;
        EXPECT_EQ(b->rollouts[i].closed, rollouts[i].closed) << i;
        EXPECT_EQ(b->rollouts[i].dlgProc != nullptr, rollouts[i].hasProc) << i;
    }
}

TEST(BlockDeclaration, EveryParameterAsDocumented) {
    ParamBlockDesc2* b = Block();
    // The row count ties the table to the Count() of 92 checked above. As each row must also sit
    // at its own index from 0 to 91, no block parameter can be left out of the table.
    ASSERT_EQ(sizeof expected::kParameters / sizeof expected::kParameters[0], 92u);
    int order = 0;
    for (const expected::Row& e : expected::kParameters) {
        SCOPED_TRACE(e.name);
        const ParamDef* d = b->GetParamDefByID(static_cast<ParamID>(e.id));
        ASSERT_NE(d, nullptr);
        // Rows are found by id, then their position is compared: id 32 must be at index 0, and id
        // 0, the thirteenth row, at index 12.
        EXPECT_EQ(b->IDtoIndex(d->id), order++);  // declaration order
        EXPECT_EQ(d->int_name, e.name);
        EXPECT_EQ(d->type, e.type);
        EXPECT_EQ(d->Animatable(), e.animatable);
        EXPECT_EQ(d->local_name, e.label);
        EXPECT_EQ(d->has_range, e.hasRange);
        // The kind decides which member of the default and range is read: f, i or c. The table
        // stores numbers as double, so they are cast to that member's type first; 0.05 has to
        // become a float before it can match a stored float.
        switch (KindOf(e.type)) {
            case ValueKind::Float:
                EXPECT_FLOAT_EQ(d->def.f, static_cast<float>(e.def));
                if (e.hasRange) {
                    EXPECT_FLOAT_EQ(d->range_low.f, static_cast<float>(e.lo));
                    EXPECT_FLOAT_EQ(d->range_high.f, static_cast<float>(e.hi));
                }
                break;
            case ValueKind::Int:
                EXPECT_EQ(d->def.i, static_cast<int>(e.def));
                if (e.hasRange) {
                    EXPECT_EQ(d->range_low.i, static_cast<int>(e.lo));
                    EXPECT_EQ(d->range_high.i, static_cast<int>(e.hi));
                }
                break;
            case ValueKind::Color:
                EXPECT_EQ(d->def.c, AColor(e.colour[0], e.colour[1], e.colour[2], e.colour[3]));
                break;
            // Other kinds get no comparison of defaults; their name, type, label and position have
            // already been checked above.
            default:
                break;
        }
    }
}

TEST(BlockDeclaration, UndeclaredIdsFindNothing) {
    std::set<int> declared;
    for (const expected::Row& e : expected::kParameters) declared.insert(e.id);
    RefHolder holder(CreateParameterBlock2(Block(), nullptr));
    auto* pb = static_cast<IParamBlock2*>(holder.Get());
    // These ids are gaps in the numbering: 7 and 8 lie between 6 and 9, 84 between 83 and 85, and
    // 134 follows the highest id, 133. The set built from the table confirms each gap, so giving
    // one of these ids to a new parameter means taking it out of this list.
    for (int id : {7, 8, 22, 24, 31, 43, 50, 58, 69, 79, 84, 86, 88, 134, -1}) {
        EXPECT_EQ(declared.count(id), 0u);
        EXPECT_EQ(Block()->GetParamDefByID(static_cast<ParamID>(id)), nullptr) << id;
        int v = 0;
        Interval iv = FOREVER;
        // A failed lookup has to show in the return value; what is left in v and iv is not
        // examined.
        EXPECT_FALSE(pb->GetValue(static_cast<ParamID>(id), 0, v, iv)) << id;
    }
}

TEST(BlockDeclaration, ListsControlsAndSlots) {
    ParamBlockDesc2* b = Block();
    struct L {
        ParamID id;
        std::size_t items;
        int first, last;
    } lists[] = {{0, 41, 135, 354},   {85, 3, 135, 102},  {9, 3, 322, 324},
                 {108, 19, 135, 352}, {107, 3, 306, 308}, {133, 3, 349, 351}};
    for (const L& l : lists) {
        const ParamDef* d = b->GetParamDefByID(l.id);
        ASSERT_NE(d, nullptr);
        // The size is settled first, and fatally, so that front() and back() never run on an empty
        // list and the fixed indices 30 and 32 below stay inside the 41 entries.
        ASSERT_EQ(d->list_items.size(), l.items) << d->int_name;
        EXPECT_EQ(d->list_items.front(), l.first) << d->int_name;
        EXPECT_EQ(d->list_items.back(), l.last) << d->int_name;
    }
    EXPECT_EQ(b->GetParamDefByID(0)->list_items[30], 335);
    EXPECT_EQ(b->GetParamDefByID(0)->list_items[32], 327);
    const ParamDef* reserved7 = b->GetParamDefByID(64);
    EXPECT_EQ(reserved7->enables, (std::vector<ParamID>{65, 66, 67}));
    const ParamDef* file = b->GetParamDefByID(81);
    EXPECT_EQ(file->ctrl_type, TYPE_FILEOPENBUTTON);
    EXPECT_EQ(file->caption, 122);
    EXPECT_EQ(file->filter, 121);
    EXPECT_NE(file->accessor, nullptr);
    EXPECT_EQ(file->asset_type, 1);
    const ParamDef* reuse = b->GetParamDefByID(80);
    // Vector equality includes order, so these ids must stay in this sequence although it is not
    // ascending. There are five, as many as the values 0 to 4 that the table allows for id 80.
    EXPECT_EQ(reuse->ctrl_ids, (std::vector<int>{1153, 1152, 1151, 1155, 1161}));
    const ParamDef* samples = b->GetParamDefByID(36);
    EXPECT_EQ(samples->spin_step, SPIN_AUTOSCALE);
    for (ParamID len : {1, 123, 128})
        EXPECT_EQ(b->GetParamDefByID(len)->spin_type, EDITTYPE_POS_UNIVERSE);
    // The array index is the sub-map slot: slot 0 belongs to parameter 33, slot 12 to 114.
    // SubMapSlotsAndBounds in map_object_test.cpp uses the same sequence, so a change of slots
    // touches both.
    const ParamID slots[13] = {33, 35, 2, 4, 6, 11, 13, 15, 17, 19, 21, 89, 114};
    for (int s = 0; s < 13; ++s) EXPECT_EQ(b->GetParamDefByID(slots[s])->submap, s);
}

}  // namespace
