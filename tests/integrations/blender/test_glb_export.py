"""The add-on's own .glb writer: the Khronos validator finds no error in
what it writes, and patinova reads back every object in its place
(world-space corners of a rotated, scaled object with a modifier included)
with every UV map. (That v is flipped as glTF stores it is shown by the
bake test, whose texels under the ledge come out darker.)"""

import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402
from mathutils import Vector  # noqa: E402

addon = fx.enable_addon()
objects, _camera = fx.facade_scene()
turned = fx.box("Turned", (2.5, -1.0, 0.5), (0.5, 0.3, 1.0))
turned.rotation_euler = (0.3, 0.2, 0.9)
turned.scale = (1.0, 2.0, 0.5)
turned.modifiers.new("Bevel", "BEVEL")
turned.data.uv_layers.new(name="Second")
bpy.context.view_layer.update()
meshes = list(objects.values()) + [turned]


def world_corners(obj):
    evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
    points = [obj.matrix_world @ v.co for v in evaluated.data.vertices]
    return (Vector([min(p[i] for p in points) for i in range(3)]),
            Vector([max(p[i] for p in points) for i in range(3)]))


expected = {o.name: world_corners(o) for o in meshes}
path = os.path.join(fx.ROOT, "written.glb")
written = addon.glb_export.write_glb(path, meshes, bpy.context.evaluated_depsgraph_get())
fx.check(sorted(written) == sorted(expected), "every object written: %s" % written)

validate = os.path.join(os.path.dirname(__file__), "..", "..", "..", "scripts", "gltf-validate")
run = subprocess.run([validate, path], capture_output=True, text=True)
if run.returncode == 2:
    print("validator not available, not run: " + run.stderr.strip())
else:
    print(run.stdout, end="")
    fx.check(run.returncode == 0, "the validator finds no error: " + run.stdout + run.stderr)

# patinova reads it back through the scene file the add-on writes beside
# it: every object in its place, in Blender's axes and metres.
scene_json, _labels = addon.scene_export.write_scene(fx.ROOT, bpy.context.scene, meshes,
                                                     bpy.context)
info = subprocess.run([addon.settings.state["program"], "info", scene_json, "--json"],
                      capture_output=True, text=True)
fx.check(info.returncode == 0, "patinova info reads the export: " + info.stderr)
report = json.loads(info.stdout or "{}")
for entry in report.get("objects", []):
    name = entry["name"].split("/", 1)[-1]
    if name not in expected:
        continue
    want_low, want_high = expected.pop(name)
    low, high = Vector(entry["bounds"]["min"]), Vector(entry["bounds"]["max"])
    placed = (low - want_low).length < 1e-4 and (high - want_high).length < 1e-4
    fx.check(placed, "%s in its place: %s..%s, expected %s..%s"
             % (name, low, high, want_low, want_high))
    if name == "Turned":
        fx.check(entry.get("uv_sets") == 2,
                 "both UV maps of Turned read back: %s" % entry.get("uv_sets"))
fx.check(not expected, "objects missing in patinova's reading: %s" % list(expected))
fx.finish()
