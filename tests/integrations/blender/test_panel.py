"""The panel's settings come from the program's listings (labels, ranges,
units, tooltips, list items, the presets with pictures and help texts),
only the values the artist changed reach the command line, and every
failure (program missing or too old, a command's error) reaches the artist
as a message in the info area, never as a traceback."""

import os
import stat
import sys

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402

addon = fx.enable_addon()
state = addon.settings.state
fx.check(state["problem"] == "", "patinova found on PATH: %s" % state["problem"])
fx.check(state["version"].startswith("patinova "), "version: %s" % state["version"])
scene = bpy.context.scene
s = scene.patinova
props = s.bl_rna.properties

# Properties as the listing declares them.
falloff = props["p_Falloff"]
fx.check(falloff.name == "Ifalloff" and abs(falloff.hard_min - 0.05) < 1e-6 and
         falloff.hard_max == 20.0,
         "Falloff: label and range (%s, %g, %g)" % (falloff.name, falloff.hard_min,
                                                    falloff.hard_max))
radius = props["p_Radius"]
fx.check(radius.subtype == "DISTANCE" and abs(s.p_Radius - 1.5) < 1e-6,
         "Radius is a length in metres starting at 150 cm: %s %g" % (radius.subtype, s.p_Radius))
sill = props["p_SillStyle"]
fx.check([i.name for i in sill.enum_items] == ["Off", "Add", "Clean"], "SillStyle's items")
clean = props["p_Clean"]
fx.check(clean.subtype == "COLOR" and
         clean.description.startswith("Unoccluded Color - used"), "Clean: colour and tooltip")
fx.check("p_CleanMap" not in props and "p_PatinovaPresets" not in props,
         "map slots and preset lists get no property")
fx.check(len(state["params"]) > 70, "every value parameter: %d" % len(state["params"]))

items = addon.settings._preset_items
fx.check(len(items) == 41, "41 presets: %d" % len(items))
fx.check(items[6][1] == "Tectavo + Streaks" and items[6][2].startswith("Use IO so we hit"),
         "preset 6 with its help text: %s" % (items[6][:3],))
pictures = addon.settings._previews
fx.check(all(os.path.isfile(e["picture"]) and "preset_%d" % e["index"] in pictures
             for e in state["presets"]), "every preset has its picture")
s.preset = "6"
fx.check(addon.settings.preset_help(s).startswith("Use IO so we hit"), "help of the pick")
fx.check(addon.settings.preset_arg(s) == "6", "--preset 6")

# Only moved values are handed on, in the listing's forms.
fx.check(addon.settings.assignments(s) == [], "nothing moved: %s"
         % addon.settings.assignments(s))
s.p_Radius = 0.4
s.p_SillStyle = "1"
s.p_Dirt = (0.5, 0.25, 0.125, 1.0)
bools = [p for p in state["params"] if p["type"] == "bool"]
setattr(s, "p_" + bools[0]["name"], not bools[0]["start"])
moved = addon.settings.assignments(s)
fx.check(moved == sorted(moved, key=lambda a: [p["name"] for p in state["params"]].index(
    a.split("=")[0])) and set(moved) == {
        "Radius=40cm", "SillStyle=1", "Dirt=0.5 0.25 0.125 1",
        "%s=%s" % (bools[0]["name"], "false" if bools[0]["start"] else "true")},
    "the moved values: %s" % moved)


def reported(operator):
    """The operator's result and what it printed. (Called from a script, an
    operator that reports an error raises it; in the interface the report
    is all the artist sees.)"""
    error = ""
    with fx.Captured() as out:
        try:
            result = operator()
        except RuntimeError as e:
            result, error = {"CANCELLED"}, str(e)
    fx.check(not error or error.startswith("Error: Patinova: "),
             "only the add-on's report is raised: %r" % error)
    return result, out.text + error


# A command's own error message reaches the info area.
fx.facade_scene()
s.output_dir = os.path.join(fx.ROOT, "out") + "/"
os.makedirs(os.path.join(s.output_dir, "Scene_masks.exr"))
result, text = reported(bpy.ops.patinova.render_masks)
fx.check(result == {"CANCELLED"}, "a failed render is cancelled")
fx.check("Patinova: " in text and "it is a directory" in text,
         "patinova's message reaches the info area: %r" % text[-400:])
fx.check("Traceback" not in text, "no traceback")
fx.check(scene.node_tree is None or
         not [n for n in scene.node_tree.nodes if n.name.startswith("Patinova")],
         "a failed render sets up no nodes")

scene.camera = None
result, text = reported(bpy.ops.patinova.render_masks)
fx.check(result == {"CANCELLED"} and "no active camera" in text, "no camera: %r" % text[-300:])
bpy.ops.object.select_all(action="DESELECT")
result, text = reported(bpy.ops.patinova.bake)
fx.check(result == {"CANCELLED"} and "select the mesh objects" in text,
         "nothing selected: %r" % text[-300:])

# Cancel stops the running process: it ends, no image is left, and the
# job says it was cancelled.
cancelled = os.path.join(fx.ROOT, "cancelled.exr")
job = addon.cli.Job([state["program"], "render", "--width", "3000", "--height", "2000",
                     "--samples", "64", "--no-progress", "-o", cancelled])
fx.check(not job.poll(), "the long render is running")
job.cancel()
fx.check(job.poll(), "cancel ended the process")
try:
    job.finish()
    fx.check(False, "a cancelled job does not finish")
except addon.cli.PatinovaError as e:
    fx.check(str(e) == "cancelled", "the job says it was cancelled: %s" % e)
fx.check(not os.path.exists(cancelled), "no image from the cancelled render")

# A missing and a too old program: the reason is shown, commands refuse.
prefs = bpy.context.preferences.addons["patinova"].preferences
old = os.path.join(fx.ROOT, "old-patinova")
with open(old, "w") as f:
    f.write("#!/bin/sh\necho 'patinova 1.4.2'\n")
os.chmod(old, os.stat(old).st_mode | stat.S_IXUSR)
cases = [(os.path.join(fx.ROOT, "nowhere", "patinova"), "does not exist"),
         (old, "too old"),
         (fx.ROOT, "does not exist")]
for program, why in cases:
    prefs.program = program
    fx.check(why in state["problem"] and program in state["problem"],
             "%s: %r" % (program, state["problem"]))
    result, text = reported(bpy.ops.patinova.render_masks)
    fx.check(result == {"CANCELLED"} and why in text and "Traceback" not in text,
             "%s: a command says why: %r" % (program, text[-300:]))
prefs.program = ""
fx.check(state["problem"] == "" and "p_Radius" in scene.patinova.bl_rna.properties,
         "back on PATH the parameters return")
fx.check(abs(scene.patinova.p_Radius - 0.4) < 1e-6, "values set before a reload are kept")
fx.finish()
