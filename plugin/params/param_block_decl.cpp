/*
 * Fills a parameter block descriptor in two passes: first the rollouts, then a constant table of
 * rows, each handed to AddParam in table order. A row is a Decl, a small builder whose constructor
 * sets the common fields and whose chained calls add the default, range, control and texts. The
 * chain writes into a single ParamDef, so when two calls set the same field the later one wins.
 * Rows name their rollout by id, so the ids in the table and in the AddRollout calls have to
 * agree. Procedures, the file accessor and the preset names are taken from the caller's hooks
 * during the call.
 */
#include "plugin/params/param_block_decl.h"

#include <initializer_list>
#include <utility>
#include <vector>

#include "plugin/params/param_ids.h"
#include "plugin/params/wire_ids.h"

namespace patinova {

namespace {

// Builds one ParamDef row by row of the declaration table.
class Decl {
  public:
    // Takes the fields that every row supplies; whatever no later call sets stays as ParamDef
    // initialises it. The rows pass string literals as name, so that storage outlasts the builder.
    Decl(ParamID id, const char* name, ParamType2 type, bool anim, StringResID label,
         MapID rollout) {
        d_.id = id;
        d_.int_name = name;
        d_.type = type;
        // Plain assignment is right only because this is the first write to flags. Hidden() adds
        // its bit afterwards and leaves this one in place.
        d_.flags = anim ? P_ANIMATABLE : 0;
        d_.local_name = label;
        d_.rollout = rollout;
    }
    // Sets the default through the integer member, which also serves kBool rows (0 or 1) and list
    // rows (an item index). The member has to fit the type given to the constructor: Int() on a
    // kFloat row would fill def.i and not give def.f its intended value.
    Decl& Int(int v) {
        d_.def.i = v;
        return *this;
    }
    // Counterpart of Int() for kFloat rows. The call name alone picks the member: Float(3) stores
    // 3.0f in def.f, while Int(3) stores 3 in def.i.
    Decl& Float(float v) {
        d_.def.f = v;
        return *this;
    }
    // Default of a kColour row. The fourth component is alpha, and both colour rows give it as 1.
    Decl& Colour(AColor c) {
        d_.def.c = c;
        return *this;
    }
    // The argument types pick the overload, and with it the members that are written. Range(1,
    // 1024) fills range_low.i and range_high.i. Mixed arguments such as Range(0, 1.0f) are
    // ambiguous and do not compile, so both bounds must have the row's own type.
    Decl& Range(int lo, int hi) {
        d_.has_range = true;
        d_.range_low.i = lo;
        d_.range_high.i = hi;
        return *this;
    }
    // Needs the f suffix on both literals: two doubles convert equally well to int and to float,
    // which makes the call ambiguous. Range(0.1f, 999.0f) is the form a kFloat row uses.
    Decl& Range(float lo, float hi) {
        d_.has_range = true;
        d_.range_low.f = lo;
        d_.range_high.f = hi;
        return *this;
    }
    // Sets only the control, not the default or the limits, so a row calling it directly also
    // calls Int() or Float() and Range(). The edit type has to agree with the parameter type.
    // Passing SPIN_AUTOSCALE as step leaves the step size to Max, which scales it with the current
    // value.
    Decl& Spinner(EditSpinnerType et, wire::SpinnerIds ids, float step) {
        d_.ctrl_type = TYPE_SPINNER;
        d_.spin_type = et;
        // The edit box comes first and the spinner second. Both ids belong to one parameter, so
        // they travel together as a SpinnerIds pair and cannot be split between rows.
        d_.ctrl_ids = {ids.edit, ids.spin};
        d_.spin_step = step;
        return *this;
    }
    // An int with its range, set through an edit box and spinner in steps of 1.
    Decl& IntSpinner(int v, int lo, int hi, wire::SpinnerIds ids) {
        // Because v, lo and hi are ints, this resolves to the integer Range(). The step is fixed
        // at 1, which is why Samples, wanting SPIN_AUTOSCALE, spells the three calls out. The
        // default must lie within lo to hi, as in 50 within 1 to 100 for SillVariation.
        return Int(v).Range(lo, hi).Spinner(EDITTYPE_INT, ids, 1.0f);
    }
    // A float with its range, set through an edit box and spinner.
    Decl& FloatSpinner(float v, float lo, float hi, wire::SpinnerIds ids, float step) {
        // The number is shown as stored, with no unit conversion. Angles, factors and the wash
        // lengths of the streaks go through here; for Spread this gives a default of 90 in a range
        // of -30 to 90.
        return Float(v).Range(lo, hi).Spinner(EDITTYPE_FLOAT, ids, step);
    }
    // A length in scene units: shown in the display unit.
    Decl& LengthSpinner(float v, float lo, float hi, wire::SpinnerIds ids, float step) {
        // EDITTYPE_POS_UNIVERSE edits non-negative world distances, so lo must not be below 0; the
        // rows using this start at 0. The value itself stays in system units, and only its display
        // follows the user's unit setup.
        return Float(v).Range(lo, hi).Spinner(EDITTYPE_POS_UNIVERSE, ids, step);
    }
    // A switch (0 or 1) with its check box.
    Decl& Switch(int v, int id) { return Int(v).Check(id); }
    // One check box bound to one id. The constant's spelling is that of the Max SDK. The default
    // is not touched here, which is why Switch() sets it first through Int().
    Decl& Check(int id) {
        d_.ctrl_type = TYPE_SINGLECHEKBOX;
        d_.ctrl_ids = {id};
        return *this;
    }
    // Binds one colour swatch. The default still has to come from Colour() in the same chain.
    Decl& Swatch(int id) {
        d_.ctrl_type = TYPE_COLORSWATCH;
        d_.ctrl_ids = {id};
        return *this;
    }
    // Ties the parameter to a sub-map slot as well as to its button. The rows use slots 0 to 12,
    // each once; a repeated slot would make two map parameters claim the same sub-map. Map rows
    // set no default.
    Decl& MapButton(int id, int slot) {
        d_.ctrl_type = TYPE_TEXMAPBUTTON;
        d_.ctrl_ids = {id};
        d_.submap = slot;
        return *this;
    }
    // Takes the items by value, so braces with literal ids and a vector from the hooks both work.
    // A vector passed from the hooks is copied, and later changes to it do not reach the row.
    Decl& List(int id, std::vector<StringResID> items) {
        d_.ctrl_type = TYPE_INTLISTBOX;
        d_.ctrl_ids = {id};
        // The parameter is already the row's own copy, so moving it saves a second one.
        d_.list_items = std::move(items);
        return *this;
    }
    // Items of a list parameter that has no control of its own.
    Decl& Items(std::initializer_list<StringResID> items) {
        // Leaves ctrl_type alone, which is the difference from List(). The elements are copied
        // now, because the array behind an initializer list dies with the row's expression.
        d_.list_items = items;
        return *this;
    }
    // One id per button, in value order: the first button stands for 0. ReuseMode lists five
    // buttons to fit its range of 0 to 4, so a new button needs a wider range too.
    Decl& Radio(std::initializer_list<int> ids) {
        d_.ctrl_type = TYPE_RADIO;
        d_.ctrl_ids = ids;
        return *this;
    }
    // Caption and filter are both string ids of the same type, so swapping them still compiles;
    // the caption comes first. The accessor is stored as a plain pointer and not owned, and it is
    // null when the hooks leave it unset.
    Decl& FileOpen(int id, StringResID caption, StringResID filter, PBAccessor* accessor) {
        d_.ctrl_type = TYPE_FILEOPENBUTTON;
        d_.ctrl_ids = {id};
        d_.caption = caption;
        d_.filter = filter;
        d_.accessor = accessor;
        d_.asset_type = 1;  // bitmap asset
        return *this;
    }
    Decl& Hidden() {
        // Or-ed in so that the animatable bit set by the constructor survives. Control type and
        // ids stay as set, so a hidden row still describes its control.
        d_.flags |= P_HIDDEN_CONTROL;
        return *this;
    }
    Decl& Tip(StringResID s) {
        d_.tooltip = s;
        return *this;
    }
    // Names other parameters by id, so they may stand later in the table, as Reserved8 to
    // Reserved10 do for Reserved7. In Max such a check box enables or disables the controls of the
    // listed parameters.
    Decl& Enables(std::initializer_list<ParamID> ids) {
        d_.enables = ids;
        return *this;
    }
    // The reference points into this builder and is valid only while the builder lives, which for
    // the table rows means until DeclareParameters returns.
    const ParamDef& Def() const { return d_; }

  private:
    ParamDef d_;
};

using namespace wire;

// Short names for the SDK types keep each table row narrow. The choice decides which default
// setter and which Range() overload a row has to use.
constexpr ParamType2 kFloat = TYPE_FLOAT;
constexpr ParamType2 kInt = TYPE_INT;
// Has no setter of its own: the defaults of these rows go through Int() or Switch().
constexpr ParamType2 kBool = TYPE_BOOL;
constexpr ParamType2 kColour = TYPE_FRGBA;
constexpr ParamType2 kMap = TYPE_TEXMAP;
constexpr ParamType2 kFile = TYPE_FILENAME;
// Needed only by rows that call Spinner() directly; the combined helpers name their edit type
// themselves.
constexpr EditSpinnerType kEdInt = EDITTYPE_INT;
constexpr EditSpinnerType kEdFloat = EDITTYPE_FLOAT;
// Stand for the constructor's anim argument, so that a row reads without counting positions. Map
// and switch rows are kFixed; both colours are kAnim.
constexpr bool kAnim = true;
constexpr bool kFixed = false;
// Upper limit of the LengthSpinner rows. Ten million is below 2^24 (16777216), so a float holds it
// exactly.
constexpr float kMaxLength = 10000000.0f;

}  // namespace

// The hooks must be complete before this call, since their pointers and preset names are read here
// and not looked up again. The descriptor receives the rollouts before any parameter that refers
// to them. It is meant to run once per descriptor, as each call adds the whole set.
void DeclareParameters(ParamBlockDesc2& desc, const BlockHooks& hooks) {
    // The order of these calls differs from that of the table, where the reuse rows come before
    // the streaks. That does no harm, because rows find their rollout by id and not by position.
    desc.AddRollout({wire::kRolloutMain, wire::kDialogMain, 209, false, hooks.mainProc});
    // No hook exists for this rollout, hence the literal null. The others pass on whatever the
    // hooks hold, which is also null unless the caller filled it.
    desc.AddRollout({wire::kRolloutExclusion, wire::kDialogExclusion, 20, true, nullptr});
    desc.AddRollout({wire::kRolloutStreaks, wire::kDialogStreaks, 172, false, hooks.streaksProc});
    desc.AddRollout(
        {wire::kRolloutStreakStyle, wire::kDialogStreakStyle, 273, false, hooks.streakStyleProc});
    desc.AddRollout({wire::kRolloutSill, wire::kDialogSill, 315, true, hooks.sillProc});
    desc.AddRollout({wire::kRolloutReuse, wire::kDialogReuse, 123, true, hooks.reuseProc});

    // Aliases for the last constructor argument. Each row's alias must belong to the same rollout
    // as the control id it uses, for instance r9 with streaks_ui ids, or the control would be
    // looked for in the wrong dialog.
    const MapID r3 = wire::kRolloutMain, r5 = wire::kRolloutExclusion, r8 = wire::kRolloutReuse,
                r9 = wire::kRolloutStreaks, r10 = wire::kRolloutStreakStyle,
                r11 = wire::kRolloutSill;

    // Each element is copied from the finished chain while its temporary is still alive, so the
    // array owns complete builders. Radius, for example, becomes id 1 with P_ANIMATABLE, def.f 0,
    // a range of 0 to 10000000, a spinner with EDITTYPE_POS_UNIVERSE and step 1. Rows such as Rain
    // set only a default and have no control; MainTemplates and StreakStylePresets have items but
    // no control either. The order of list items is their meaning: in StreakStylePresets string
    // 334 sits at index 9, ahead of 327 at index 11, so inserting an item in the middle shifts the
    // values after it.
    const Decl rows[] = {
        // Main rollout.
        Decl(pid::kClean, "Clean", kColour, kAnim, 29, r3)
            .Colour(AColor(0.998f, 0.998f, 0.998f, 1.0f))
            .Swatch(main_ui::kClean)
            .Tip(210),
        Decl(pid::kCleanMap, "CleanMap", kMap, kFixed, 30, r3)
            .MapButton(main_ui::kCleanMap, 0)
            .Tip(211),
        Decl(pid::kDirt, "Dirt", kColour, kAnim, 27, r3)
            .Colour(AColor(0.0f, 0.0f, 0.0f, 1.0f))
            .Swatch(main_ui::kDirt)
            .Tip(212),
        Decl(pid::kDirtMap, "DirtMap", kMap, kFixed, 28, r3)
            .MapButton(main_ui::kDirtMap, 1)
            .Tip(214),
        Decl(pid::kSamples, "Samples", kInt, kFixed, 32, r3)
            .Int(8)
            .Range(1, 1024)
            .Spinner(kEdInt, main_ui::kSamples, SPIN_AUTOSCALE),
        Decl(pid::kInsideOcclusion, "InsideOcclusion", kBool, kFixed, 35, r3)
            .Switch(1, main_ui::kInsideOcclusion)
            .Tip(216),
        Decl(pid::kAmbientOcclusion, "AmbientOcclusion", kBool, kFixed, 36, r3)
            .Switch(1, main_ui::kAmbientOcclusion)
            .Tip(215),
        Decl(pid::kRain, "Rain", kBool, kFixed, 31, r3).Int(1),
        Decl(pid::kSplashes, "Splashes", kBool, kFixed, 34, r3).Int(1),
        Decl(pid::kDustAge, "DustAge", kBool, kFixed, 37, r3).Int(1),
        Decl(pid::kAddWindInfluence, "AddWindInfluence", kBool, kFixed, 38, r3).Int(1),
        Decl(pid::kMainTemplates, "MainTemplates", kInt, kFixed, 143, r3)
            .Int(0)
            .Items({135, 23, 102}),
        Decl(pid::kPatinovaPresets, "PatinovaPresets", kInt, kFixed, 109, r3)
            .Int(0)
            .List(main_ui::kPresetList, hooks.presetNames),
        Decl(pid::kRadius, "Radius", kFloat, kAnim, 43, r3)
            .LengthSpinner(0.0f, 0.0f, kMaxLength, main_ui::kRadius, 1.0f),
        Decl(pid::kRdsTexture, "RdsTexture", kMap, kFixed, 44, r3)
            .MapButton(main_ui::kRadiusMap, 2),
        Decl(pid::kFalloff, "Falloff", kFloat, kAnim, 45, r3)
            .FloatSpinner(1.0f, 0.05f, 20.0f, main_ui::kFalloff, 1.0f),
        Decl(pid::kFalloffMap, "FalloffMap", kMap, kFixed, 46, r3)
            .MapButton(main_ui::kFalloffMap, 3),
        Decl(pid::kSpread, "Spread", kFloat, kAnim, 47, r3)
            .FloatSpinner(90.0f, -30.0f, 90.0f, main_ui::kSpread, 0.1f),
        Decl(pid::kSpreadMap, "SpreadMap", kMap, kFixed, 48, r3).MapButton(main_ui::kSpreadMap, 4),
        Decl(pid::kFollowUpSlope, "FollowUpSlope", kInt, kFixed, 92, r3)
            .Int(0)
            .List(main_ui::kFollowUpSlope, {322, 323, 324})
            .Tip(224),
        Decl(pid::kX, "X", kFloat, kAnim, 93, r3)
            .FloatSpinner(0.0f, -50.0f, 50.0f, main_ui::kX, 0.1f),
        Decl(pid::kXMap, "XMap", kMap, kFixed, 94, r3).MapButton(main_ui::kXMap, 5),
        Decl(pid::kY, "Y", kFloat, kAnim, 95, r3)
            .FloatSpinner(0.0f, -50.0f, 50.0f, main_ui::kY, 0.1f),
        Decl(pid::kYMap, "YMap", kMap, kFixed, 96, r3).MapButton(main_ui::kYMap, 6),
        Decl(pid::kZ, "Z", kFloat, kAnim, 97, r3)
            .FloatSpinner(0.0f, -50.0f, 50.0f, main_ui::kZ, 0.1f),
        Decl(pid::kZMap, "ZMap", kMap, kFixed, 98, r3).MapButton(main_ui::kZMap, 7),
        Decl(pid::kHorizontal, "Horizontal", kFloat, kAnim, 151, r3)
            .FloatSpinner(1.0f, 0.2f, 5.0f, main_ui::kHorizontal, 0.1f),
        Decl(pid::kHorizontalMap, "HorizontalMap", kMap, kFixed, 152, r3)
            .MapButton(main_ui::kHorizontalMap, 8),
        Decl(pid::kUpperEdge, "UpperEdge", kFloat, kAnim, 153, r3)
            .FloatSpinner(1.0f, 0.2f, 5.0f, main_ui::kUpperEdge, 0.1f),
        Decl(pid::kUpperEdgeMap, "UpperEdgeMap", kMap, kFixed, 154, r3)
            .MapButton(main_ui::kUpperEdgeMap, 9),
        Decl(pid::kLowerEdge, "LowerEdge", kFloat, kAnim, 155, r3)
            .FloatSpinner(1.0f, 0.2f, 5.0f, main_ui::kLowerEdge, 0.1f),
        Decl(pid::kLowerEdgeMap, "LowerEdgeMap", kMap, kFixed, 156, r3)
            .MapButton(main_ui::kLowerEdgeMap, 10),
        Decl(pid::kOptimizeThin, "OptimizeThin", kBool, kFixed, 33, r3)
            .Switch(0, main_ui::kOptimizeThin)
            .Tip(225),
        Decl(pid::kSlopeDegreeUp, "SlopeDegreeUp", kFloat, kAnim, 206, r3)
            .FloatSpinner(0.0f, 0.0f, 90.0f, main_ui::kSlopeDegreeUp, 1.0f),
        Decl(pid::kSlopeDegreeDown, "SlopeDegreeDown", kFloat, kAnim, 207, r3)
            .FloatSpinner(0.0f, 0.0f, 90.0f, main_ui::kSlopeDegreeDown, 1.0f),
        Decl(pid::kIgnoreBump, "IgnoreBump", kBool, kFixed, 208, r3)
            .Switch(0, main_ui::kIgnoreBump)
            .Tip(228),
        Decl(pid::kSkipCurved, "SkipCurved", kBool, kFixed, 245, r3)
            .Switch(0, main_ui::kSkipCurved)
            .Hidden()
            .Tip(248),
        Decl(pid::kMergeObjects, "MergeObjects", kBool, kFixed, 246, r3)
            .Switch(0, main_ui::kMergeObjects)
            .Tip(249),
        Decl(pid::kRotateWObjectSpace, "RotateWObjectSpace", kBool, kFixed, 247, r3)
            .Switch(0, main_ui::kRotateWObjectSpace)
            .Tip(250),

        // Object exclusion + inclusion.
        Decl(pid::kReserved12, "Reserved12", kBool, kFixed, 82, r5)
            .Switch(1, exclusion_ui::kReserved12)
            .Hidden(),
        Decl(pid::kIgnoreSameObject, "IgnoreSameObject", kBool, kFixed, 83, r5)
            .Switch(0, exclusion_ui::kIgnoreSameObject)
            .Tip(232),
        Decl(pid::kUseSameObjectOnly, "UseSameObjectOnly", kBool, kFixed, 84, r5)
            .Switch(0, exclusion_ui::kUseSameObjectOnly)
            .Tip(234),
        Decl(pid::kIgnoreObjectID, "IgnoreObjectID", kInt, kFixed, 85, r5)
            .IntSpinner(0, 0, 9999999, exclusion_ui::kIgnoreObjectID)
            .Tip(233),
        Decl(pid::kReserved11, "Reserved11", kInt, kFixed, 86, r5)
            .IntSpinner(0, 0, 9999999, exclusion_ui::kReserved11)
            .Hidden(),
        Decl(pid::kReserved7, "Reserved7", kBool, kFixed, 87, r5)
            .Switch(0, exclusion_ui::kReserved7)
            .Hidden()
            .Enables({pid::kReserved8, pid::kReserved9, pid::kReserved10}),
        Decl(pid::kReserved8, "Reserved8", kFloat, kFixed, 88, r5)
            .FloatSpinner(0.0f, -1.0f, 1.0f, exclusion_ui::kReserved8, 0.1f)
            .Hidden(),
        Decl(pid::kReserved9, "Reserved9", kFloat, kFixed, 89, r5)
            .FloatSpinner(0.0f, -1.0f, 1.0f, exclusion_ui::kReserved9, 0.1f)
            .Hidden(),
        Decl(pid::kReserved10, "Reserved10", kFloat, kFixed, 90, r5)
            .FloatSpinner(1.0f, -1.0f, 1.0f, exclusion_ui::kReserved10, 0.1f)
            .Hidden(),
        Decl(pid::kSurfaceOffset, "SurfaceOffset", kFloat, kAnim, 91, r5)
            .Float(3.0f)
            .Range(0.1f, 999.0f)
            .Spinner(kEdFloat, exclusion_ui::kSurfaceOffset, SPIN_AUTOSCALE)
            .Tip(235),

        // Reuse + store.
        Decl(pid::kReuseMode, "ReuseMode", kInt, kFixed, 119, r8)
            .Int(0)
            .Range(0, 4)
            .Radio({reuse_ui::kReuseRegular, reuse_ui::kReuseLoad, reuse_ui::kReuseFalseColours,
                    reuse_ui::kReuseRenderElement, reuse_ui::kReuseFalseColourElement}),
        Decl(pid::kPatinovaFilename, "PatinovaFilename", kFile, kFixed, 120, r8)
            .FileOpen(reuse_ui::kFileButton, 122, 121, hooks.reuseFileName)
            .Tip(244),
        Decl(pid::kReserved1, "Reserved1", kBool, kFixed, 136, r8).Int(1),
        Decl(pid::kReserved2, "Reserved2", kBool, kFixed, 137, r8)
            .Switch(0, reuse_ui::kReserved2)
            .Hidden(),

        // Streaks.
        Decl(pid::kStreakMap, "StreakMap", kMap, kFixed, 173, r9)
            .MapButton(streaks_ui::kStreakMap, 11)
            .Tip(236),
        Decl(pid::kStreakForAO, "StreakForAO", kBool, kFixed, 148, r9)
            .Switch(0, streaks_ui::kStreakForAO)
            .Tip(239),
        Decl(pid::kStreakForIO, "StreakForIO", kBool, kFixed, 149, r9)
            .Switch(0, streaks_ui::kStreakForIO)
            .Tip(240),
        Decl(pid::kStreakAoAmount, "StreakAoAmount", kInt, kFixed, 166, r9)
            .IntSpinner(100, 1, 100, streaks_ui::kStreakAoAmount),
        Decl(pid::kStreakIoAmount, "StreakIoAmount", kInt, kFixed, 167, r9)
            .IntSpinner(100, 1, 100, streaks_ui::kStreakIoAmount),
        Decl(pid::kStreakAoWashLength, "StreakAoWashLength", kFloat, kFixed, 169, r9)
            .FloatSpinner(30.0f, 0.0f, 1000.0f, streaks_ui::kStreakAoWashLength, 1.0f)
            .Tip(242),
        Decl(pid::kStreakIoWashLength, "StreakIoWashLength", kFloat, kFixed, 170, r9)
            .FloatSpinner(30.0f, 0.0f, 1000.0f, streaks_ui::kStreakIoWashLength, 1.0f)
            .Tip(242),
        Decl(pid::kStreakUseBuiltin, "StreakUseBuiltin", kBool, kFixed, 175, r9)
            .Switch(1, streaks_ui::kStreakUseBuiltin)
            .Tip(237),
        Decl(pid::kStreakBuiltinSize, "StreakBuiltinSize", kFloat, kAnim, 174, r9)
            .FloatSpinner(1.0f, 0.05f, 500.0f, streaks_ui::kStreakBuiltinSize, 0.1f)
            .Tip(238),
        Decl(pid::kReserved3, "Reserved3", kBool, kFixed, 150, r9)
            .Switch(0, streaks_ui::kReserved3)
            .Hidden(),
        Decl(pid::kReserved4, "Reserved4", kInt, kFixed, 168, r9)
            .IntSpinner(100, 1, 100, streaks_ui::kReserved4)
            .Hidden(),
        Decl(pid::kReserved5, "Reserved5", kFloat, kFixed, 171, r9)
            .FloatSpinner(30.0f, 0.0f, 500.0f, streaks_ui::kReserved5, 1.0f)
            .Hidden(),

        // Streak style.
        Decl(pid::kStreakStylePresets, "StreakStylePresets", kInt, kFixed, 263, r10)
            .Int(0)
            .Items({135, 264, 265, 266, 267, 268, 274, 325, 326, 334, 335, 327, 328, 329, 330, 331,
                    332, 333, 352}),
        Decl(pid::kBreakthrough, "Breakthrough", kInt, kAnim, 269, r10)
            .IntSpinner(0, 0, 100, style_ui::kBreakthrough)
            .Tip(275),
        Decl(pid::kStrong, "Strong", kInt, kAnim, 271, r10)
            .IntSpinner(0, 0, 100, style_ui::kStrong)
            .Tip(276),
        Decl(pid::kWash, "Wash", kInt, kAnim, 279, r10)
            .IntSpinner(0, 0, 100, style_ui::kWash)
            .Tip(280),
        Decl(pid::kRainEdge, "RainEdge", kBool, kFixed, 281, r10)
            .Switch(0, style_ui::kRainEdge)
            .Tip(282),
        Decl(pid::kDryArea, "DryArea", kBool, kFixed, 301, r10)
            .Switch(0, style_ui::kDryArea)
            .Tip(300),
        Decl(pid::kWindMap, "WindMap", kMap, kFixed, 283, r10)
            .MapButton(style_ui::kWindMap, 12)
            .Hidden(),
        Decl(pid::kUseBuiltinWindMap, "UseBuiltinWindMap", kBool, kFixed, 284, r10)
            .Switch(1, style_ui::kUseBuiltinWindMap)
            .Tip(285),
        Decl(pid::kBreakthroughWind, "BreakthroughWind", kInt, kAnim, 286, r10)
            .IntSpinner(0, 0, 100, style_ui::kBreakthroughWind)
            .Tip(287),
        Decl(pid::kBreakthroughObjID, "BreakthroughObjID", kInt, kAnim, 288, r10)
            .IntSpinner(0, 0, 100, style_ui::kBreakthroughObjID)
            .Tip(289),
        Decl(pid::kWashWind, "WashWind", kInt, kAnim, 290, r10)
            .IntSpinner(0, 0, 100, style_ui::kWashWind)
            .Tip(291),
        Decl(pid::kWashObjID, "WashObjID", kInt, kAnim, 292, r10)
            .IntSpinner(0, 0, 100, style_ui::kWashObjID)
            .Tip(293),
        Decl(pid::kRadiusMultWind, "RadiusMultWind", kInt, kAnim, 294, r10)
            .IntSpinner(100, 10, 100, style_ui::kRadiusMultWind)
            .Tip(295),
        Decl(pid::kRadiusMultObjID, "RadiusMultObjID", kInt, kAnim, 296, r10)
            .IntSpinner(100, 10, 100, style_ui::kRadiusMultObjID)
            .Tip(297),
        Decl(pid::kMoreFalloff, "MoreFalloff", kInt, kAnim, 298, r10)
            .IntSpinner(0, 0, 100, style_ui::kMoreFalloff)
            .Tip(299),
        Decl(pid::kMaxAt, "MaxAt", kFloat, kAnim, 302, r10)
            .LengthSpinner(0.0f, 0.0f, kMaxLength, style_ui::kMaxAt, 1.0f)
            .Tip(303),
        Decl(pid::kSillStyle, "SillStyle", kInt, kFixed, 309, r10)
            .Int(0)
            .List(style_ui::kSillStyle, {306, 307, 308})
            .Tip(314),
        Decl(pid::kMoreSill, "MoreSill", kInt, kAnim, 304, r10)
            .IntSpinner(0, 0, 300, style_ui::kMoreSill)
            .Tip(305),
        Decl(pid::kMoreFalloffWorld, "MoreFalloffWorld", kInt, kAnim, 319, r10)
            .IntSpinner(0, 0, 100, style_ui::kMoreFalloffWorld)
            .Tip(316),
        Decl(pid::kBreakthroughWorld, "BreakthroughWorld", kInt, kAnim, 320, r10)
            .IntSpinner(0, 0, 100, style_ui::kBreakthroughWorld)
            .Tip(317),
        Decl(pid::kRadiusMultWorld, "RadiusMultWorld", kInt, kAnim, 321, r10)
            .IntSpinner(0, 0, 100, style_ui::kRadiusMultWorld)
            .Tip(318),
        Decl(pid::kObjIdMultiSub, "ObjIdMultiSub", kInt, kFixed, 348, r10)
            .Int(0)
            .List(style_ui::kObjIdMultiSub, {349, 350, 351})
            .Hidden(),

        // Sill edge details.
        Decl(pid::kSillVariation, "SillVariation", kInt, kFixed, 253, r11)
            .IntSpinner(50, 1, 100, sill_ui::kSillVariation)
            .Tip(254),
        Decl(pid::kSillWidth, "SillWidth", kFloat, kFixed, 255, r11)
            .FloatSpinner(7.0f, 0.2f, 500.0f, sill_ui::kSillWidth, 1.0f)
            .Tip(256),
        Decl(pid::kWindDirection, "WindDirection", kInt, kFixed, 257, r11)
            .IntSpinner(90, 0, 100360, sill_ui::kWindDirection)
            .Tip(258),
        Decl(pid::kSillLength, "SillLength", kFloat, kAnim, 310, r11)
            .LengthSpinner(0.0f, 0.0f, kMaxLength, sill_ui::kSillLength, 1.0f)
            .Tip(312),
        Decl(pid::kSillSpread, "SillSpread", kFloat, kAnim, 311, r11)
            .FloatSpinner(5.0f, 1.0f, 30.0f, sill_ui::kSillSpread, 1.0f)
            .Tip(313),
    };
    // Runs after the whole table is built and while it is still alive, as Def() hands out
    // references into it. Table order becomes the order of the AddParam calls.
    for (const Decl& r : rows) desc.AddParam(r.Def());
}

}  // namespace patinova
