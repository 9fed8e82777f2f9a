"""The scene's weathering settings, built from the program's listings: one
Blender property per map parameter of `patinova params --json` (its label,
range, unit, default and tooltip), the preset list of `patinova presets
--json --pictures` with its pictures and help texts, and the add-on's own
settings (eye samples, bake size, output folder). A parameter added to the
plug-in appears here without a change to the add-on.

The property group is made when the add-on is enabled and again by "Reload
Patinova"; values the artist set are kept by name across reloads (Blender
keeps a scene's stored properties by name).

Thread safety: Blender's main thread only.
"""

import os
import shutil
import tempfile

import bpy
from bpy.props import (BoolProperty, EnumProperty, FloatProperty, FloatVectorProperty,
                       IntProperty, PointerProperty, StringProperty)

from . import cli

# Lists that pick a preset in the plug-in's rollouts: the preset list of the
# panel stands for them.
_PICKERS = {"PatinovaPresets", "MainTemplates", "StreakStylePresets"}

# What the add-on knows of the program; refreshed by load().
state = {
    "program": "",
    "version": "",
    "problem": "",     # the message shown when the program is missing or too old
    "params": [],      # listing records of the parameters with a property
    "presets": [],     # listing records
    "pictures": "",    # folder of the preset pictures
}
_previews = None
_preset_items = []    # Blender keeps only pointers to enum item strings
_group = None


def _prefs():
    addon = bpy.context.preferences.addons.get(__package__)
    return addon.preferences if addon else None


def program_setting():
    p = _prefs()
    return p.program if p else ""


def config_dir():
    p = _prefs()
    return bpy.path.abspath(p.config_dir) if p and p.config_dir else ""


def prop_name(param):
    return "p_" + param["name"]


def _property(param):
    """The Blender property for one listing record; None for map slots."""
    kind = param["type"]
    label = param.get("label") or param["name"]
    tip = param.get("tooltip") or label
    start = param.get("start")
    lo, hi = param.get("min"), param.get("max")
    limits = {}
    if isinstance(lo, (int, float)) and not isinstance(lo, bool):
        limits["min"] = lo
    if isinstance(hi, (int, float)) and not isinstance(hi, bool):
        limits["max"] = hi
    if kind == "map" or param["name"] in _PICKERS:
        return None
    if kind == "bool":
        return BoolProperty(name=label, description=tip, default=bool(start))
    if param.get("items"):
        items = [(str(i["index"]), i["text"] or str(i["index"]), tip)
                 for i in param["items"]]
        return EnumProperty(name=label, description=tip, items=items,
                            default=str(start if start is not None else 0))
    if kind in ("int", "list"):
        return IntProperty(name=label, description=tip, default=int(start or 0), **limits)
    if kind == "length":
        # The listing gives centimetres; Blender lengths are metres.
        limits = {k: v / 100.0 for k, v in limits.items()}
        return FloatProperty(name=label, description=tip, default=float(start or 0) / 100.0,
                             subtype="DISTANCE", unit="LENGTH", **limits)
    if kind.startswith("colour"):
        size = len(start) if isinstance(start, list) else 3
        return FloatVectorProperty(name=label, description=tip, subtype="COLOR", size=size,
                                   min=0.0, max=1.0,
                                   default=tuple(start) if start else (0.0,) * size)
    if kind == "point":
        return FloatVectorProperty(name=label, description=tip, size=3,
                                   default=tuple(start) if start else (0.0, 0.0, 0.0))
    if kind in ("text", "file name"):
        return StringProperty(name=label, description=tip, default=start or "",
                              subtype="FILE_PATH" if kind == "file name" else "NONE")
    return FloatProperty(name=label, description=tip, default=float(start or 0), **limits)


def _preset_enum(self, context):
    return _preset_items


def _make_group(params):
    annotations = {
        "preset": EnumProperty(name="Preset", description="Main preset of the weathering map",
                               items=_preset_enum),
        "eye_samples": IntProperty(name="Eye Samples", default=1, min=1, max=4096,
                                   description="Eye samples per pixel of Render Masks"),
        "bake_size": IntProperty(name="Bake Size", default=1024, min=8, max=16384,
                                 description="Width and height of the baked images"),
        "bake_padding": IntProperty(name="Padding", default=4, min=0, max=64,
                                    description="Pixels the bake spreads beyond the UV islands"),
        "occluders": EnumProperty(
            name="Occluders", default="VISIBLE",
            description="Objects exported with the baked ones, so they occlude",
            items=[("VISIBLE", "Visible Objects", "All visible objects occlude"),
                   ("SELECTED", "Selected Only", "Only the baked objects occlude")]),
        "output_dir": StringProperty(
            name="Output Folder", subtype="DIR_PATH", default="//patinova/",
            description="Where Render Masks and Bake Weathering keep their images "
                        "(a new file: the system's temporary folder)"),
        "show_more": BoolProperty(name="More Parameters", default=False),
    }
    kept = []
    for p in params:
        prop = _property(p)
        if prop is not None:
            annotations[prop_name(p)] = prop
            kept.append(p)
    group = type("PatinovaSettings", (bpy.types.PropertyGroup,),
                 {"__annotations__": annotations})
    return group, kept


def assignments(settings):
    """"Name=value" for every parameter the artist moved off its start."""
    out = []
    for p in state["params"]:
        value = getattr(settings, prop_name(p))
        if p["type"] == "length":
            value = value * 100.0
        elif p.get("items"):
            value = int(value)
        elif isinstance(value, bool):
            pass
        elif hasattr(value, "__len__") and not isinstance(value, str):
            value = [float(c) for c in value]
        if _same(value, p.get("start"), p["type"]):
            continue
        out.append("%s=%s" % (p["name"], cli.value_text(p, value)))
    return out


def _same(value, start, kind):
    if isinstance(value, list):
        return isinstance(start, list) and all(abs(a - b) < 1e-6 for a, b in zip(value, start))
    if isinstance(value, float):
        return isinstance(start, (int, float)) and abs(value - start) <= 1e-6 * (1 + abs(start))
    return value == start


def preset_arg(settings):
    """--preset's value: the picked entry; "" for entry 0 (none picked)."""
    try:
        index = int(settings.preset)
    except (TypeError, ValueError):
        return ""
    return str(index) if index > 0 else ""


def load():
    """Asks the program for its listings and makes the property group.
    A missing or old program leaves a group without map parameters and the
    reason in state["problem"]."""
    global _group
    state["problem"] = ""
    params, presets = [], []
    try:
        program = cli.find_program(program_setting())
        state["version"] = cli.check_version(program)
        state["program"] = program
        params = cli.params_listing(program)
        if not state["pictures"]:
            state["pictures"] = tempfile.mkdtemp(prefix="patinova-presets-")
        presets = cli.presets_listing(program, state["pictures"], config_dir())
    except cli.PatinovaError as e:
        state["problem"] = str(e)
        state["program"] = ""
    _set_presets(presets)
    unregister_group()
    _group, state["params"] = _make_group(params)
    bpy.utils.register_class(_group)
    bpy.types.Scene.patinova = PointerProperty(type=_group)


def _set_presets(presets):
    global _previews
    import bpy.utils.previews
    if _previews is None:
        _previews = bpy.utils.previews.new()
    _preset_items.clear()
    state["presets"] = presets
    for e in presets:
        icon = 0
        pic = e.get("picture")
        if pic and os.path.isfile(pic):
            key = "preset_%d" % e["index"]
            if key in _previews:
                _previews[key].reload()
            else:
                _previews.load(key, pic, "IMAGE")
            icon = _previews[key].icon_id
        help_text = " ".join((e.get("help") or "").split())
        _preset_items.append((str(e["index"]), e["name"].strip() or str(e["index"]),
                              help_text, icon, e["index"]))
    if not _preset_items:
        _preset_items.append(("0", "(no presets)", "", 0, 0))


def preset_help(settings):
    for e in state["presets"]:
        if str(e["index"]) == settings.preset:
            return " ".join((e.get("help") or "").split())
    return ""


def unregister_group():
    global _group
    if _group is not None:
        if hasattr(bpy.types.Scene, "patinova"):
            del bpy.types.Scene.patinova
        bpy.utils.unregister_class(_group)
        _group = None


def unload():
    global _previews
    unregister_group()
    if _previews is not None:
        bpy.utils.previews.remove(_previews)
        _previews = None
    if state["pictures"]:
        shutil.rmtree(state["pictures"], ignore_errors=True)
        state["pictures"] = ""


def output_dir(settings):
    """The folder for images, made when missing."""
    folder = settings.output_dir
    if folder.startswith("//") and not bpy.data.filepath:
        folder = os.path.join(tempfile.gettempdir(), "patinova-blender")
    folder = bpy.path.abspath(folder)
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError as e:
        raise cli.PatinovaError("cannot make the output folder '%s': %s" % (folder, e.strerror))
    return folder
