"""The Blender scene as patinova reads it: the objects exported by the
add-on's own glTF writer (glb_export) into a .glb, and a scene file beside it that
names the .glb (one scene object per node, each with its own label), the
image size and the camera.

Axes and units: Blender is z up with one unit a metre; glTF stores metres
with y up, and patinova turns a glTF file back into the scene's axes. The
scene file says "unit": "m", "up": "z", so positions in it (the camera) are
Blender's world coordinates as they are.

Thread safety: Blender's main thread only.
"""

import json
import math
import os

from . import glb_export


def image_size(scene):
    r = scene.render
    pct = r.resolution_percentage / 100.0
    return max(1, int(r.resolution_x * pct)), max(1, int(r.resolution_y * pct))


def camera_record(scene, camera):
    """position, look_at, up and the horizontal field of view (degrees) of
    the camera as Blender renders it at the scene's image size."""
    m = camera.matrix_world
    position = m.translation
    forward = (m.to_3x3() @ _vec(0.0, 0.0, -1.0)).normalized()
    up = (m.to_3x3() @ _vec(0.0, 1.0, 0.0)).normalized()
    # The frame's corners in camera space at the scene's aspect: the fit
    # (horizontal, vertical or automatic) is Blender's own.
    frame = camera.data.view_frame(scene=scene)
    half_width = max(abs(v.x) for v in frame)
    depth = abs(frame[0].z)
    fov = math.degrees(2.0 * math.atan2(half_width, depth))
    look_at = position + forward
    return {"position": list(position), "look_at": list(look_at), "up": list(up), "fov": fov}


def _vec(x, y, z):
    from mathutils import Vector
    return Vector((x, y, z))


def export_glb(path, objects, context):
    """Writes objects (with their transforms and modifiers) to a .glb;
    returns the names of the objects written (those with triangles)."""
    try:
        written = glb_export.write_glb(path, objects, context.evaluated_depsgraph_get())
    except OSError as e:
        from .cli import PatinovaError
        raise PatinovaError("cannot write '%s': %s" % (path, e.strerror or e))
    if not written:
        from .cli import PatinovaError
        raise PatinovaError("the objects to export have no faces")
    return written


def write_scene(folder, scene, objects, context, camera=None):
    """scene.glb and scene.json in folder; returns (scene.json, labels) with
    labels the object id of each exported object by name."""
    meshes = [o for o in objects if o.type == "MESH"]
    if not meshes:
        from .cli import PatinovaError
        raise PatinovaError("there are no mesh objects to export")
    glb = os.path.join(folder, "scene.glb")
    written = export_glb(glb, meshes, context)
    labels = {name: i + 1 for i, name in enumerate(written)}
    width, height = image_size(scene)
    doc = {
        "unit": "m",
        "up": "z",
        "image": {"width": width, "height": height},
        "objects": [{"name": "scene", "mesh": "scene.glb", "split": "nodes",
                     "labels": labels}],
    }
    if camera is not None:
        doc["camera"] = camera_record(scene, camera)
    path = os.path.join(folder, "scene.json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, indent=2)
    return path, labels


def scene_object_name(obj):
    """The name patinova gives obj's node in the exported scene."""
    return "scene/" + obj.name
