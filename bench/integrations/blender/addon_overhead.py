"""The add-on's own cost against the bake it drives.

Runs inside a headless Blender (started by run-addon-overhead) and bakes
two scenes through the add-on's "Bake Weathering" operator: the tests'
wall with a ledge and a sill (about 50 triangles), and the same wall as a
subdivided grid of about 1 M triangles. Each phase of the operator is
timed by wrapping the add-on's own functions, so nothing of the add-on is
changed for the measurement:

- export: the glTF and the scene file (scene_export.write_scene);
- check: the "has a bake command" probe (`patinova bake --help`);
- bake: the `patinova bake` process, from start to exit;
- import: reading bake.json, loading the images, wiring the material.

The overhead is export + check + import; the goal is that it stays below
a fifth of the bake on the large scene. Prints one line per run and a
JSON summary line starting with "RESULT ".
"""

import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..",
                                "tests", "integrations", "blender"))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402

RUNS = int(os.environ.get("PATINOVA_BENCH_RUNS", "3"))
GRID = int(os.environ.get("PATINOVA_BENCH_GRID", "708"))  # 2 * 707^2 = 1.0 M triangles

addon = fx.enable_addon()
if not addon.settings.state["program"]:
    fx.skip("the add-on found no patinova: " + addon.settings.state["problem"])

phases = {}


def timed(module, name, phase):
    original = getattr(module, name)

    def wrapper(*args, **kwargs):
        start = time.perf_counter()
        try:
            return original(*args, **kwargs)
        finally:
            phases[phase] = phases.get(phase, 0.0) + time.perf_counter() - start
    setattr(module, name, wrapper)


timed(addon.scene_export, "write_scene", "export")
timed(addon.bake, "bake_available", "check")
_start_job = addon.cli.Job.__init__


def job_init(self, argv):
    self._bench_started = time.perf_counter()
    _start_job(self, argv)


addon.cli.Job.__init__ = job_init
_finish = addon.cli.Job.finish


def job_finish(self):
    # The process's whole life: from its start to the end of its output.
    output = _finish(self)
    phases["bake"] = time.perf_counter() - self._bench_started
    return output


addon.cli.Job.finish = job_finish


def large_wall():
    """The tests' scene with the wall replaced by a GRID x GRID grid."""
    objects, _camera = fx.facade_scene()
    old = objects["Wall"]
    bpy.data.objects.remove(old, do_unlink=True)
    bpy.ops.mesh.primitive_grid_add(x_subdivisions=GRID, y_subdivisions=GRID, size=1.0,
                                    location=(0, 0, 1.5), rotation=(1.5708, 0, 0))
    wall = bpy.context.active_object
    wall.name = wall.data.name = "Wall"
    wall.scale = (4, 3, 1)
    bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
    return wall


def small_wall():
    objects, _camera = fx.facade_scene()
    return objects["Wall"]


def triangles(obj):
    return sum(len(p.vertices) - 2 for p in obj.data.polygons)


def measure(label, make_scene):
    wall = make_scene()
    tris = sum(triangles(o) for o in bpy.context.scene.objects if o.type == "MESH")
    s = bpy.context.scene.patinova
    s.output_dir = os.path.join(fx.ROOT, "out") + "/"
    s.bake_size = 512
    rows = []
    for run in range(RUNS):
        phases.clear()
        bpy.ops.object.select_all(action="DESELECT")
        wall.select_set(True)
        bpy.context.view_layer.objects.active = wall
        start = time.perf_counter()
        result = bpy.ops.patinova.bake()
        total = time.perf_counter() - start
        fx.check(result == {"FINISHED"}, "%s: the bake finished" % label)
        row = dict(phases, total=total)
        row["import"] = total - sum(phases.get(k, 0.0) for k in ("export", "check", "bake"))
        rows.append(row)
        print("%s run %d: %s" % (label, run + 1,
                                 ", ".join("%s %.3f s" % (k, v) for k, v in sorted(row.items()))))
    median = {k: statistics.median(r.get(k, 0.0) for r in rows) for k in rows[0]}
    overhead = median["export"] + median["check"] + median["import"]
    return {"scene": label, "triangles": tris, "runs": RUNS, "median_s": median,
            "overhead_s": overhead, "overhead_over_bake": overhead / median["bake"]}


results = [measure("wall", small_wall), measure("grid wall", large_wall)]
for r in results:
    print("%s (%d triangles): overhead %.3f s against the bake's %.3f s = %.1f %%"
          % (r["scene"], r["triangles"], r["overhead_s"], r["median_s"]["bake"],
             100.0 * r["overhead_over_bake"]))
print("RESULT " + json.dumps({"load": os.getloadavg(), "results": results}))
fx.finish()
