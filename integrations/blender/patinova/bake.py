"""Bake Weathering: the selected objects (and the visible objects around
them, which occlude) are exported to glTF, `patinova bake` bakes the
weathering colour and its mask into images on each object's active UV map,
and each object's material gets them without losing anything: an Image
Texture node per layer on that UV map, and the node group "Patinova
Weathering" between what fed the Base Color and the Principled BSDF.

Baking again loads the new images into the same image datablocks; the
nodes, their links and any edit the artist made to them stay.

Thread safety: Blender's main thread only.
"""

import json
import os
import tempfile

import bpy

from . import cli, jobs, scene_export, settings

GROUP = "Patinova Weathering"
LAYERS = ("color", "mask")
NODE = {"color": "Patinova Color", "mask": "Patinova Mask", "uv": "Patinova UV",
        "group": GROUP}


def bake_available(program):
    """Whether the program has the bake command; the reason when not."""
    try:
        cli.run([program, "bake", "--help"], timeout=30)
        return True, ""
    except cli.PatinovaError as e:
        return False, str(e)


def weathering_group():
    """The node group: Color = mix(Base Color, Weathering, Mask x Strength)."""
    group = bpy.data.node_groups.get(GROUP)
    if group is not None:
        return group
    group = bpy.data.node_groups.new(GROUP, "ShaderNodeTree")
    sockets = [("INPUT", "NodeSocketColor", "Base Color", (0.8, 0.8, 0.8, 1.0)),
               ("INPUT", "NodeSocketColor", "Weathering", (0.3, 0.26, 0.22, 1.0)),
               ("INPUT", "NodeSocketFloat", "Mask", 1.0),
               ("INPUT", "NodeSocketFloat", "Strength", 1.0),
               ("OUTPUT", "NodeSocketColor", "Color", None)]
    for side, kind, name, default in sockets:
        if hasattr(group, "interface"):  # Blender 4 and later
            sock = group.interface.new_socket(name, in_out=side, socket_type=kind)
        else:
            sock = (group.inputs if side == "INPUT" else group.outputs).new(kind, name)
        if default is not None:
            sock.default_value = default
    nodes, links = group.nodes, group.links
    inp = nodes.new("NodeGroupInput")
    inp.location = (-400, 0)
    out = nodes.new("NodeGroupOutput")
    out.location = (400, 0)
    amount = nodes.new("ShaderNodeMath")
    amount.operation = "MULTIPLY"
    amount.use_clamp = True
    amount.location = (-150, 150)
    mix = nodes.new("ShaderNodeMix")
    mix.data_type = "RGBA"
    mix.location = (100, 0)
    links.new(inp.outputs["Mask"], amount.inputs[0])
    links.new(inp.outputs["Strength"], amount.inputs[1])
    links.new(amount.outputs[0], _socket(mix.inputs, "Factor_Float"))
    links.new(inp.outputs["Base Color"], _socket(mix.inputs, "A_Color"))
    links.new(inp.outputs["Weathering"], _socket(mix.inputs, "B_Color"))
    links.new(_socket(mix.outputs, "Result_Color"), out.inputs["Color"])
    return group


def _socket(sockets, identifier):
    return next(s for s in sockets if s.identifier == identifier)


def _principled(tree):
    out = next((n for n in tree.nodes if n.bl_idname == "ShaderNodeOutputMaterial"
                and n.is_active_output), None)
    if out is not None and out.inputs["Surface"].links:
        node = out.inputs["Surface"].links[0].from_node
        if node.bl_idname == "ShaderNodeBsdfPrincipled":
            return node
    return next((n for n in tree.nodes if n.bl_idname == "ShaderNodeBsdfPrincipled"), None)


def apply_to_material(material, uv_map, images):
    """Wires images ({"color": img, "mask": img}) into the material; nodes
    made by an earlier bake only get the new images."""
    material.use_nodes = True
    tree = material.node_tree
    nodes, links = tree.nodes, tree.links
    group_node = nodes.get(NODE["group"])
    if group_node is None:
        bsdf = _principled(tree)
        if bsdf is None:
            raise cli.PatinovaError("material '%s' has no Principled BSDF to weather"
                                    % material.name)
        group_node = nodes.new("ShaderNodeGroup")
        group_node.name = group_node.label = NODE["group"]
        group_node.node_tree = weathering_group()
        group_node.location = (bsdf.location.x - 250, bsdf.location.y)
        base = bsdf.inputs["Base Color"]
        if base.links:
            links.new(base.links[0].from_socket, group_node.inputs["Base Color"])
        else:
            group_node.inputs["Base Color"].default_value = base.default_value
        links.new(group_node.outputs["Color"], base)
    uv = nodes.get(NODE["uv"])
    if uv is None:
        uv = nodes.new("ShaderNodeUVMap")
        uv.name = uv.label = NODE["uv"]
        uv.location = (group_node.location.x - 700, group_node.location.y - 100)
    uv.uv_map = uv_map
    for k, (layer, socket) in enumerate((("color", "Weathering"), ("mask", "Mask"))):
        if layer not in images:
            continue
        tex = nodes.get(NODE[layer])
        if tex is None:
            tex = nodes.new("ShaderNodeTexImage")
            tex.name = tex.label = NODE[layer]
            tex.location = (group_node.location.x - 450, group_node.location.y - 300 * k)
            links.new(uv.outputs["UV"], tex.inputs["Vector"])
            links.new(tex.outputs["Color"], group_node.inputs[socket])
        tex.image = images[layer]
        if layer == "mask":
            images[layer].colorspace_settings.name = "Non-Color"


def _load_image(path, name):
    image = bpy.data.images.get(name)
    if image is not None and bpy.path.abspath(image.filepath) == path:
        image.reload()
        return image
    if image is not None:
        image.filepath = path
        image.source = "FILE"
        image.reload()
        return image
    image = bpy.data.images.load(path)
    image.name = name
    return image


def read_bake_record(folder):
    """bake.json of the output folder: {object name: {layer: file path}}."""
    path = os.path.join(folder, "bake.json")
    try:
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
    except (OSError, ValueError) as e:
        raise cli.PatinovaError("cannot read the bake's record '%s': %s" % (path, e))
    objects = doc.get("objects", doc) if isinstance(doc, dict) else doc
    if isinstance(objects, dict):
        objects = [dict(v, name=k) for k, v in objects.items() if isinstance(v, dict)]
    result = {}
    for o in objects if isinstance(objects, list) else []:
        files = o.get("files", {})
        if isinstance(files, list):
            files = {f.get("layer"): f.get("file") or f.get("path") for f in files
                     if isinstance(f, dict)}
        result[o.get("name", "")] = {
            layer: f if os.path.isabs(f) else os.path.join(folder, f)
            for layer, f in files.items() if isinstance(f, str)}
    return result


def _record_for(record, obj):
    for name in (scene_export.scene_object_name(obj), obj.name):
        if name in record:
            return record[name]
    return next((v for k, v in record.items() if k.endswith("/" + obj.name)), None)


class PATINOVA_OT_bake(jobs.JobOperator, bpy.types.Operator):
    """Bake the weathering of the selected objects into images on their
    active UV map and mix them into their materials"""
    bl_idname = "patinova.bake"
    bl_label = "Bake Weathering"
    bl_options = {"REGISTER", "UNDO"}
    job_label = "Bake Weathering"

    def start(self, context):
        program = settings.state["program"]
        if not program:
            raise cli.PatinovaError(settings.state["problem"] or "patinova is not loaded")
        targets = [o for o in context.selected_objects if o.type == "MESH"]
        if not targets:
            raise cli.PatinovaError("select the mesh objects to bake")
        uv_index = None
        for o in targets:
            uvs = o.data.uv_layers
            if not uvs or uvs.active is None:
                raise cli.PatinovaError(
                    "object '%s' has no UV map to bake on (add one, e.g. Smart UV Project)"
                    % o.name)
            index = list(uvs).index(uvs.active)
            if uv_index is not None and index != uv_index:
                raise cli.PatinovaError(
                    "the selected objects bake on UV maps of different positions; make the "
                    "baking UV map the same position in each (object '%s')" % o.name)
            uv_index = index
        ok, why = bake_available(program)
        if not ok:
            raise cli.PatinovaError("this patinova cannot bake (%s)" % why)
        s = context.scene.patinova
        work = tempfile.mkdtemp(prefix="patinova-bake-")
        self._cleanup.append(work)
        if s.occluders == "VISIBLE":
            exported = [o for o in context.view_layer.objects if o.visible_get()]
            exported += [o for o in targets if o not in exported]
        else:
            exported = targets
        scene_json, _labels = scene_export.write_scene(work, context.scene, exported, context)
        out = os.path.join(settings.output_dir(s), "bake")
        os.makedirs(out, exist_ok=True)
        argv = [program, "bake", scene_json, "-o", out,
                "--objects", ",".join(scene_export.scene_object_name(o) for o in targets),
                "--size", str(s.bake_size), "--uv", str(uv_index),
                "--layers", ",".join(LAYERS), "--format", "png",
                "--padding", str(s.bake_padding), "--progress-lines"]
        argv += cli.map_arguments(settings.preset_arg(s), settings.assignments(s),
                                  settings.config_dir())
        job = cli.Job(argv)

        def finish(_output):
            record = read_bake_record(out)
            for o in targets:
                files = _record_for(record, o)
                if not files:
                    raise cli.PatinovaError("the bake wrote no images for '%s'" % o.name)
                images = {layer: _load_image(files[layer], "Patinova %s %s" % (o.name, layer))
                          for layer in LAYERS if layer in files}
                if not o.material_slots or o.material_slots[0].material is None:
                    mat = bpy.data.materials.new("Patinova " + o.name)
                    mat.use_nodes = True
                    if o.material_slots:
                        o.material_slots[0].material = mat
                    else:
                        o.data.materials.append(mat)
                uv_name = o.data.uv_layers.active.name
                for slot in o.material_slots:
                    if slot.material is not None:
                        apply_to_material(slot.material, uv_name, images)
            self.report({"INFO"}, "Patinova: baked %d object(s) into %s" % (len(targets), out))

        return job, finish
