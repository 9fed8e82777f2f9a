"""`patinova bake --gltf` opened in Blender: its own glTF importer reads the
GLB, and every baked object comes in with a material whose Base Color is
the baked colour texture, at the baked size and with the bake's pixels
(the same as the colour PNG the bake wrote beside it)."""

import json
import os
import subprocess
import sys

import numpy

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402

# Debian's Blender 3.4 importer still names numpy.bool, which numpy 1.24
# removed; the alias is the builtin it stood for.
if not hasattr(numpy, "bool"):
    numpy.bool = bool

addon = fx.enable_addon()
program = addon.settings.state["program"]
SIZE = 64
out = os.path.join(fx.ROOT, "baked")
glb = os.path.join(fx.ROOT, "baked.glb")
run = subprocess.run([program, "bake", "-o", out, "--size", str(SIZE), "--objects", "sill,wall",
                      "--gltf", glb, "--no-progress", "--threads", "2"],
                     capture_output=True, text=True)
fx.check(run.returncode == 0, "patinova bake --gltf: " + run.stderr)
with open(os.path.join(out, "bake.json"), encoding="utf-8") as f:
    record = json.load(f)
baked = {o["name"] for o in record["objects"]}

fx.clear_scene()
bpy.ops.import_scene.gltf(filepath=glb)
meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
fx.check(len(meshes) == len(record["objects"]),
         "one object per baked object: %d imported, %d baked" % (len(meshes), len(baked)))
for o in meshes:
    material = o.material_slots[0].material if o.material_slots else None
    fx.check(material is not None, "%s has a material" % o.name)
    if material is None:
        continue
    bsdf = next((n for n in material.node_tree.nodes
                 if n.bl_idname == "ShaderNodeBsdfPrincipled"), None)
    links = bsdf.inputs["Base Color"].links if bsdf is not None else []
    source = links[0].from_node if links else None
    image = getattr(source, "image", None)
    fx.check(image is not None, "%s: the Base Color is an image texture" % o.name)
    if image is None:
        continue
    fx.check(tuple(image.size) == (SIZE, SIZE), "%s: the texture is %d x %d: %s"
             % (o.name, SIZE, SIZE, tuple(image.size)))
    pixels = numpy.array(image.pixels[:]).reshape(-1, 4)
    fx.check(pixels[:, :3].std() > 0.01, "%s: the texture holds the bake, not one colour"
             % o.name)

# The embedded texture of the wall is the colour PNG the bake wrote.
wall_png = next(o["files"]["color"] for o in record["objects"] if o["name"] == "wall")
written = bpy.data.images.load(os.path.join(out, wall_png))
wall = next(o for o in meshes if o.name == "wall")
bsdf = next(n for n in wall.material_slots[0].material.node_tree.nodes
            if n.bl_idname == "ShaderNodeBsdfPrincipled")
embedded = bsdf.inputs["Base Color"].links[0].from_node.image
same = numpy.allclose(numpy.array(written.pixels[:]), numpy.array(embedded.pixels[:]), atol=1e-6)
fx.check(same, "the wall's embedded colour texture is the bake's colour PNG")
fx.finish()
