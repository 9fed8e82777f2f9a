"""Bake Weathering on the wall scene: images of the asked size on each
object's UV map, texels under the ledge darker than those of the open wall,
the node group wired into the Base Color without losing the material's own
colour, a second bake that replaces the images and keeps the artist's node
edits, a Cycles render darker under the ledge than without the add-on, and
a third-party model imported with Blender's own importer baked as well.

Skipped, with the reason, while the program has no bake command."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402
from bpy_extras.object_utils import world_to_camera_view  # noqa: E402
from mathutils import Vector, geometry  # noqa: E402

addon = fx.enable_addon()
program = addon.settings.state["program"]
fx.check(program != "", "add-on loaded: %s" % addon.settings.state["problem"])
ok, why = addon.bake.bake_available(program)
if not ok:
    fx.skip("'patinova bake --help' fails, so this patinova has no bake command yet: " + why)

SIZE = 128
objects, camera = fx.facade_scene()
scene = bpy.context.scene
s = scene.patinova
s.output_dir = os.path.join(fx.ROOT, "out") + "/"
s.bake_size = SIZE
wall = objects["Wall"]
wall_material = bpy.data.materials.new("Plaster")
wall_material.use_nodes = True
bsdf = wall_material.node_tree.nodes["Principled BSDF"]
bsdf.inputs["Base Color"].default_value = (0.9, 0.85, 0.8, 1.0)
wall.data.materials.append(wall_material)


def uv_at(obj, point):
    """The UV coordinates of the surface point `point` (world space) of obj."""
    mesh = obj.data
    uvs = mesh.uv_layers.active.data
    local = obj.matrix_world.inverted() @ Vector(point)
    for poly in mesh.polygons:
        corners = list(poly.loop_indices)
        verts = [mesh.vertices[mesh.loops[i].vertex_index].co for i in corners]
        if abs((local - verts[0]).dot(poly.normal)) > 1e-4:
            continue
        for k in range(1, len(corners) - 1):
            tri = (verts[0], verts[k], verts[k + 1])
            if geometry.intersect_point_tri(local, *tri) is None:
                continue
            uv_tri = [uvs[corners[j]].uv.to_3d() for j in (0, k, k + 1)]
            return geometry.barycentric_transform(local, *tri, *uv_tri).to_2d()
    return None


def texel(image, uv):
    w, h = image.size
    x, y = min(w - 1, int(uv.x * w)), min(h - 1, int(uv.y * h))
    i = 4 * (y * w + x)
    px = image.pixels[i:i + 3]
    return sum(px) / 3.0


def render(path):
    """A small Cycles render of the scene; the grey value at the points."""
    scene.render.engine = "CYCLES"
    scene.cycles.samples = 8
    scene.cycles.device = "CPU"
    scene.cycles.use_denoising = False
    scene.render.filepath = path
    scene.render.image_settings.file_format = "PNG"
    bpy.ops.render.render(write_still=True)
    image = bpy.data.images.load(path)
    return image


UNDER = (0.0, 0.0, 1.9)   # on the wall's face, just below the ledge
OPEN = (-1.0, 0.0, 2.7)   # on the wall's face, above the ledge
light = bpy.data.objects.new("Sun", bpy.data.lights.new("Sun", "SUN"))
light.rotation_euler = (0.6, 0.0, 0.3)
scene.collection.objects.link(light)
before = render(os.path.join(fx.ROOT, "before.png"))

bpy.ops.object.select_all(action="DESELECT")
wall.select_set(True)
objects["Ledge"].select_set(True)
bpy.context.view_layer.objects.active = wall
result = bpy.ops.patinova.bake()
fx.check(result == {"FINISHED"}, "the bake finished: %s" % result)

tree = wall_material.node_tree
group = tree.nodes.get("Patinova Weathering")
color = tree.nodes.get("Patinova Color")
fx.check(group is not None and group.node_tree.name == "Patinova Weathering",
         "the node group is in the material")
if group is not None:
    fed = [lk.from_node for lk in bsdf.inputs["Base Color"].links]
    fx.check(fed == [group], "the group feeds the Base Color")
    kept = group.inputs["Base Color"].default_value
    fx.check(all(abs(a - b) < 1e-6 for a, b in zip(kept, (0.9, 0.85, 0.8, 1.0))),
             "the material's own colour goes into the group: %s" % (tuple(kept),))
fx.check(color is not None and color.image is not None, "an image texture node")
if color is not None and color.image is not None:
    image = color.image
    fx.check(tuple(image.size) == (SIZE, SIZE), "the image has the asked size: %s"
             % (tuple(image.size),))
    fx.check(os.path.isfile(bpy.path.abspath(image.filepath)), "the image file exists")
    uv_map = tree.nodes["Patinova UV"].uv_map
    fx.check(uv_map == wall.data.uv_layers.active.name, "on the baking UV map")
    under, open_wall = texel(image, uv_at(wall, UNDER)), texel(image, uv_at(wall, OPEN))
    fx.check(under < open_wall - 0.1, "under the ledge %.3f, open wall %.3f" % (under, open_wall))

    # The artist's edits stay through a second bake; the images are replaced.
    group.inputs["Strength"].default_value = 0.8
    group.location = (123.0, 456.0)
    count = len(tree.nodes)
    s.p_Dirt = (0.1, 0.05, 0.02, 1.0)
    result = bpy.ops.patinova.bake()
    fx.check(result == {"FINISHED"}, "the second bake finished")
    fx.check(len(tree.nodes) == count, "no nodes added by the second bake")
    fx.check(abs(group.inputs["Strength"].default_value - 0.8) < 1e-6 and
             tuple(group.location) == (123.0, 456.0), "the artist's edits stay")
    fx.check(tree.nodes["Patinova Color"].image == image, "the same image, reloaded")
    group.inputs["Strength"].default_value = 1.0

    after = render(os.path.join(fx.ROOT, "after.png"))
    w, h = after.size
    p = world_to_camera_view(scene, camera, Vector(UNDER) + Vector((0, -0.01, 0)))
    x, y = int(p.x * w), int(p.y * h)   # pixels are stored bottom row first
    fx.check(texel(after, Vector(((x + 0.5) / w, (y + 0.5) / h))) <
             texel(before, Vector(((x + 0.5) / w, (y + 0.5) / h))) - 0.03,
             "the render is darker under the ledge with the weathering")

# A third-party model through Blender's own importer.
model = "/usr/share/assimp/models/OBJ/box.obj"
if os.path.isfile(model):
    fx.clear_scene()
    if hasattr(bpy.ops.wm, "obj_import"):
        bpy.ops.wm.obj_import(filepath=model)
    else:
        bpy.ops.import_scene.obj(filepath=model)
    imported = [o for o in scene.objects if o.type == "MESH"]
    for o in imported:
        bpy.context.view_layer.objects.active = o
        o.select_set(True)
        if not o.data.uv_layers:
            bpy.ops.object.mode_set(mode="EDIT")
            bpy.ops.mesh.select_all(action="SELECT")
            bpy.ops.uv.smart_project()
            bpy.ops.object.mode_set(mode="OBJECT")
    result = bpy.ops.patinova.bake()
    fx.check(result == {"FINISHED"}, "the imported model bakes")
    fx.check(all(o.active_material is not None and
                 o.active_material.node_tree.nodes.get("Patinova Weathering") is not None
                 for o in imported), "every imported object gets the weathering")
else:
    print("note: %s is missing (Debian's assimp-testmodels); the third-party part is left out"
          % model)
fx.finish()
