"""Render Masks on the wall scene: the EXR holds the beauty and the six
layers, the compositor multiplies patinova's dirt (weighted by its mask)
over Blender's render, a second run reuses the nodes and keeps what the
artist put in front of the Composite, and an object lands on the pixels
where Blender's camera sees it."""

import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import addon_fixture as fx  # noqa: E402

import bpy  # noqa: E402
from bpy_extras.object_utils import world_to_camera_view  # noqa: E402

addon = fx.enable_addon()
fx.check(addon.settings.state["problem"] == "", "add-on loaded: %s" % addon.settings.state)
objects, camera = fx.facade_scene()
# A marker off the image's centre in both directions: mirrored or swapped
# axes put it elsewhere.
marker = fx.box("Marker", (-0.9, -1.0, 0.5), (0.3, 0.3, 0.3))
scene = bpy.context.scene
settings = scene.patinova
settings.output_dir = os.path.join(fx.ROOT, "out") + "/"

# An artist's node in front of the Composite before the first run.
scene.use_nodes = True
tree = scene.node_tree
composite = next(n for n in tree.nodes if n.bl_idname == "CompositorNodeComposite")
layers = next(n for n in tree.nodes if n.bl_idname == "CompositorNodeRLayers")
glare = tree.nodes.new("CompositorNodeGlare")
tree.links.new(layers.outputs["Image"], glare.inputs["Image"])
tree.links.new(glare.outputs["Image"], composite.inputs["Image"])

for run in (1, 2):
    result = bpy.ops.patinova.render_masks()
    fx.check(result == {"FINISHED"}, "run %d finished: %s" % (run, result))

exr = os.path.join(settings.output_dir, "Scene_masks.exr")
fx.check(os.path.isfile(exr), "the EXR is written to the output folder")
channels = fx.exr_channels(exr)
for c in ["R", "G", "B", "A", "Z", "ao.R", "io.R", "sill.R", "mask.R", "objectid.R"]:
    fx.check(c in channels, "channel %s in %s" % (c, channels))
fx.check("normal.X" not in channels and "N.X" not in channels, "only the asked layers")

image = next((i for i in bpy.data.images if bpy.path.abspath(i.filepath) == exr), None)
fx.check(image is not None and image.type == "MULTILAYER", "the EXR is a multilayer image")

nodes = tree.nodes
masks = nodes.get("Patinova Masks")
mix = nodes.get("Patinova Dirt Multiply")
fx.check(masks is not None and masks.image == image, "the image node shows the EXR")
fx.check(mix is not None and mix.blend_type == "MULTIPLY", "a multiply node")
fx.check(len([n for n in nodes if n.name.startswith("Patinova")]) == 2,
         "a second run made no new nodes: %s" % [n.name for n in nodes])


def linked(to_socket):
    return [(lk.from_node, lk.from_socket.name) for lk in to_socket.links]


if mix is not None and masks is not None:
    fx.check(linked(mix.inputs[1]) == [(glare, "Image")],
             "the multiply takes what fed the Composite: %s" % linked(mix.inputs[1]))
    fx.check(linked(mix.inputs[2]) == [(masks, "Combined")], "times patinova's colour")
    fx.check(linked(mix.inputs["Fac"]) == [(masks, "mask")], "weighted by its mask")
    fx.check(linked(composite.inputs["Image"]) == [(mix, "Image")], "into the Composite")

# Where the marker lands: its object id's pixels against Blender's
# projection of its centre.
width, height = 160, 120
ids = fx.exr_channel(exr, "objectid.R")
fx.check(ids.shape == (height, width), "the EXR has the scene's image size: %s" % (ids.shape,))
labels = {"Wall", "Ledge", "Sill", "Ground", "Marker"}
found = {float(v) for v in ids.flatten()} - {0.0}
fx.check(len(found) == len(labels), "one object id per object: %s" % sorted(found))
centre = world_to_camera_view(scene, camera, marker.location)
expect_x, expect_y = centre.x * width, (1.0 - centre.y) * height
label = None
for value in found:
    ys, xs = (ids == value).nonzero()
    x, y = xs.mean() + 0.5, ys.mean() + 0.5
    if abs(x - expect_x) < 3 and abs(y - expect_y) < 3:
        label = value
fx.check(label is not None,
         "an object's pixels centre on Blender's projection of the marker (%.1f, %.1f)"
         % (expect_x, expect_y))
if label is not None:
    # The marker's pixels fill the box Blender projects its corners into.
    ys, xs = (ids == label).nonzero()
    corners = [world_to_camera_view(scene, camera, marker.matrix_world @ v.co)
               for v in marker.data.vertices]
    box = (min(c.x for c in corners) * width, max(c.x for c in corners) * width,
           (1 - max(c.y for c in corners)) * height, (1 - min(c.y for c in corners)) * height)
    seen = (xs.min(), xs.max() + 1, ys.min(), ys.max() + 1)
    fx.check(all(abs(a - b) < 1.5 for a, b in zip(seen, box)),
             "the marker covers the pixels Blender projects it to: %s against %s"
             % (seen, tuple(round(v, 1) for v in box)))
fx.finish()
