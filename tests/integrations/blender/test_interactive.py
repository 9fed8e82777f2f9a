"""The add-on as an artist runs it, in Blender with a window (on a virtual
display): "Bake Weathering" invoked from the 3D view runs in the
background (the operator returns RUNNING_MODAL and Blender keeps handling
events), reports its progress while the program runs, and wires the images
in when it ends; a second, larger bake stopped with the panel's Cancel ends
the program, leaves Blender ready for the next command and keeps the
material as the first bake left it.

Driven by timers, as nothing else runs Blender's event loop here; ends
Blender itself with the test's exit status."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402

addon = fx.enable_addon()
running = addon.jobs.running
objects, _camera = fx.facade_scene()
scene = bpy.context.scene
scene.patinova.output_dir = os.path.join(fx.ROOT, "out") + "/"
wall = objects["Wall"]
seen = {"progress": [], "modal_during_run": False}
state = {"step": "start", "since": time.monotonic(), "job": None}
START = time.monotonic()


def end(code):
    # Blender is left without its exit path: the add-on is unloaded here, so
    # that it removes its temporary folders as on Blender's own exit.
    import addon_utils
    addon_utils.disable("patinova")
    print("all checks passed" if code == 0 else "%d check(s) failed" % len(fx.failures))
    sys.stdout.flush()
    os._exit(code)


def view3d():
    for window in bpy.context.window_manager.windows:
        for area in window.screen.areas:
            if area.type == "VIEW_3D":
                return window, area
    return None, None


def invoke(operator, **kwargs):
    window, area = view3d()
    with bpy.context.temp_override(window=window, area=area):
        return operator("INVOKE_DEFAULT", **kwargs)


def select_wall():
    bpy.ops.object.select_all(action="DESELECT")
    wall.select_set(True)
    bpy.context.view_layer.objects.active = wall


def step():
    if time.monotonic() - START > 240:
        fx.check(False, "the test ended in time (step %s)" % state["step"])
        end(1)
    s = state["step"]
    job = running["job"]
    if s == "start":
        select_wall()
        scene.patinova.bake_size = 1024
        result = invoke(bpy.ops.patinova.bake)
        fx.check(result == {"RUNNING_MODAL"}, "the bake runs in the background: %s" % result)
        state["step"] = "baking"
    elif s == "baking":
        if job is not None:
            seen["modal_during_run"] = True
            seen["progress"].append(job.progress)
            return 0.05
        fx.check(seen["modal_during_run"], "Blender handled events while the bake ran")
        fx.check(any(0.0 < p < 1.0 for p in seen["progress"]),
                 "progress between 0 and 100 %% was shown while it ran: %s"
                 % sorted(set(seen["progress"]))[:8])
        material = wall.material_slots[0].material if wall.material_slots else None
        nodes = material.node_tree.nodes if material is not None else {}
        fx.check("Patinova Weathering" in nodes, "the bake wired its node group in")
        image = nodes["Patinova Color"].image if "Patinova Color" in nodes else None
        fx.check(image is not None and tuple(image.size) == (1024, 1024),
                 "the baked colour image is loaded at its size")
        state["nodes"] = len(nodes)
        select_wall()
        scene.patinova.bake_size = 4096
        result = invoke(bpy.ops.patinova.bake)
        fx.check(result == {"RUNNING_MODAL"}, "the second bake starts: %s" % result)
        state["job"] = running["job"]
        state["step"], state["since"] = "cancel", time.monotonic()
    elif s == "cancel":
        if time.monotonic() - state["since"] < 0.5:
            return 0.05
        fx.check(job is not None, "the large bake is still running after half a second")
        fx.check(bpy.ops.patinova.cancel() == {"FINISHED"}, "Cancel is available")
        state["step"], state["since"] = "cancelled", time.monotonic()
    elif s == "cancelled":
        if job is not None:
            fx.check(time.monotonic() - state["since"] < 10, "Cancel ends the command")
            return 0.05
        process = state["job"]._process
        fx.check(process.poll() is not None, "the program was stopped")
        material = wall.material_slots[0].material
        fx.check(len(material.node_tree.nodes) == state["nodes"],
                 "the cancelled bake changed no node")
        fx.check(bpy.ops.patinova.cancel.poll() is False, "nothing left to cancel")
        end(1 if fx.failures else 0)
    return 0.05


bpy.app.timers.register(step, first_interval=1.0)
