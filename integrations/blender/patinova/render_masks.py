"""Render Masks: patinova renders the scene from the active camera at the
scene's image size with the layers ao, io, sill, mask, depth and objectid
into a multilayer EXR, and the compositor multiplies its dirt over
Blender's own render.

The EXR's colour is the weathering's dirt as a factor: the map renders flat
with its clean colour white, so a pixel is white where the surface stays
clean and the dirt colour where it is dirty. The compositor's multiply is
weighted by the mask layer (the part of each pixel patinova's geometry
covers), so the background is left as Blender rendered it.

Thread safety: Blender's main thread only.
"""

import os
import tempfile

import bpy

from . import cli, jobs, scene_export, settings

LAYERS = "ao,io,sill,mask,depth,objectid"
IMAGE_NODE = "Patinova Masks"
MIX_NODE = "Patinova Dirt Multiply"


def compositor_tree(scene):
    """The scene's compositing node tree, made when missing."""
    if hasattr(scene, "compositing_node_group"):  # Blender 5
        tree = scene.compositing_node_group
        if tree is None:
            tree = bpy.data.node_groups.new(scene.name + " Compositing", "CompositorNodeTree")
            scene.compositing_node_group = tree
        return tree
    scene.use_nodes = True
    return scene.node_tree


def setup_compositor(scene, image):
    """Render Layers x (patinova's colour, weighted by its mask) into the
    Composite output. Nodes the artist added stay; what fed the Composite
    is what gets multiplied."""
    tree = compositor_tree(scene)
    nodes, links = tree.nodes, tree.links
    masks = nodes.get(IMAGE_NODE)
    if masks is None:
        masks = nodes.new("CompositorNodeImage")
        masks.name = masks.label = IMAGE_NODE
        masks.location = (-300, -300)
    masks.image = image
    mix = nodes.get(MIX_NODE)
    composite = next((n for n in nodes if n.bl_idname == "CompositorNodeComposite"), None)
    if composite is None:
        composite = nodes.new("CompositorNodeComposite")
        composite.location = (400, 0)
    if mix is None:
        mix = nodes.new("CompositorNodeMixRGB")
        mix.name = mix.label = MIX_NODE
        mix.blend_type = "MULTIPLY"
        mix.location = (150, 0)
        # What fed the Composite is multiplied; else Blender's render.
        feed = composite.inputs["Image"].links
        if feed and feed[0].from_node != mix:
            source = feed[0].from_socket
        else:
            layers = next((n for n in nodes if n.bl_idname == "CompositorNodeRLayers"), None)
            if layers is None:
                layers = nodes.new("CompositorNodeRLayers")
                layers.location = (-300, 100)
            source = layers.outputs["Image"]
        links.new(source, mix.inputs[1])
        links.new(mix.outputs["Image"], composite.inputs["Image"])
    # The image's outputs exist once Blender has read the file's layers.
    links.new(masks.outputs["Combined"], mix.inputs[2])
    links.new(masks.outputs["mask"], mix.inputs["Fac"])
    return tree


def load_exr(path):
    """The EXR as a multilayer image; a second load replaces its pixels."""
    image = bpy.data.images.load(path, check_existing=True)
    image.reload()
    image.source = "FILE"
    return image


class PATINOVA_OT_render_masks(jobs.JobOperator, bpy.types.Operator):
    """Render patinova's masks for the active camera and multiply its dirt
    over Blender's render in the compositor"""
    bl_idname = "patinova.render_masks"
    bl_label = "Render Masks"
    bl_options = {"REGISTER"}
    job_label = "Render Masks"

    def start(self, context):
        scene = context.scene
        program = settings.state["program"]
        if not program:
            raise cli.PatinovaError(settings.state["problem"] or "patinova is not loaded")
        if scene.camera is None:
            raise cli.PatinovaError("the scene has no active camera")
        s = scene.patinova
        work = tempfile.mkdtemp(prefix="patinova-render-")
        self._cleanup.append(work)
        visible = [o for o in context.view_layer.objects if o.visible_get()]
        scene_json, _labels = scene_export.write_scene(work, scene, visible, context,
                                                       camera=scene.camera)
        out = os.path.join(settings.output_dir(s), bpy.path.clean_name(scene.name) +
                           "_masks.exr")
        argv = [program, "render", scene_json, "--layers", LAYERS, "-o", out,
                "--progress-lines", "--shading", "flat", "--samples", str(s.eye_samples)]
        changed = [a for a in settings.assignments(s) if not a.startswith("Clean=")]
        argv += cli.map_arguments(settings.preset_arg(s), changed + ["Clean=1 1 1 1"],
                                  settings.config_dir())
        job = cli.Job(argv)

        def finish(_output):
            if not os.path.isfile(out):
                raise cli.PatinovaError("patinova did not write '%s'" % out)
            image = load_exr(out)
            setup_compositor(scene, image)
            self.report({"INFO"}, "Patinova: masks in %s" % out)

        return job, finish
