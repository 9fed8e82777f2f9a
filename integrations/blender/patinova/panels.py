"""The Patinova panel, in Properties > Material and in the 3D view's
sidebar: the program's state (with the reason when it is missing or too
old), the preset list with its pictures and help text, the clean and dirt
colours, samples and the main parameters, the other parameters by rollout,
and the two commands.

Thread safety: Blender's main thread only.
"""

import bpy

from . import jobs, settings

# Shown at the top: the colours and samples the artist reaches for first.
FIRST = ("Clean", "Dirt", "Samples")
MAIN_ROLLOUT = "Patinova Main"


def _wrapped(layout, text, width=48):
    line = ""
    for word in text.split():
        if line and len(line) + len(word) + 1 > width:
            layout.label(text=line)
            line = word
        else:
            line = (line + " " + word).strip()
    if line:
        layout.label(text=line)


def draw_panel(layout, context):
    state = settings.state
    if state["problem"]:
        box = layout.box()
        box.alert = True
        box.label(text="Patinova is not available", icon="ERROR")
        _wrapped(box, state["problem"])
        box.operator("patinova.reload", icon="FILE_REFRESH")
        return
    s = getattr(context.scene, "patinova", None)
    if s is None:
        return
    layout.template_icon_view(s, "preset", show_labels=True, scale=6.0)
    layout.prop(s, "preset", text="")
    help_text = settings.preset_help(s)
    if help_text:
        _wrapped(layout.box().column(align=True), help_text)
    col = layout.column()
    by_name = {p["name"]: p for p in state["params"]}
    for name in FIRST:
        if name in by_name:
            col.prop(s, settings.prop_name(by_name[name]))
    col.prop(s, "eye_samples")
    for p in state["params"]:
        if p.get("rollout") == MAIN_ROLLOUT and p["name"] not in FIRST:
            col.prop(s, settings.prop_name(p))
    layout.prop(s, "show_more", icon="TRIA_DOWN" if s.show_more else "TRIA_RIGHT")
    if s.show_more:
        rollout = None
        box = None
        for p in state["params"]:
            if p.get("rollout") == MAIN_ROLLOUT:
                continue
            if p.get("rollout") != rollout:
                rollout = p.get("rollout")
                box = layout.box()
                box.label(text=rollout or "Other")
            box.prop(s, settings.prop_name(p))
    layout.separator()
    layout.prop(s, "output_dir")
    row = layout.row(align=True)
    row.prop(s, "bake_size")
    row.prop(s, "bake_padding")
    layout.prop(s, "occluders")
    busy = jobs.running["job"] is not None
    row = layout.row(align=True)
    row.enabled = not busy
    row.operator("patinova.bake", icon="TEXTURE")
    row.operator("patinova.render_masks", icon="RENDER_RESULT")
    if busy:
        layout.label(text="%s is running" % jobs.running["label"], icon="TIME")
        layout.operator("patinova.cancel", icon="CANCEL")


class _PatinovaPanel:
    """The one panel, drawn wherever a subclass places it."""
    bl_label = "Patinova"

    def draw(self, context):
        draw_panel(self.layout, context)


class PATINOVA_PT_material(_PatinovaPanel, bpy.types.Panel):
    bl_idname = "PATINOVA_PT_material"
    bl_space_type = "PROPERTIES"
    bl_region_type = "WINDOW"
    bl_context = "material"


class PATINOVA_PT_sidebar(_PatinovaPanel, bpy.types.Panel):
    bl_idname = "PATINOVA_PT_sidebar"
    bl_space_type = "VIEW_3D"
    bl_region_type = "UI"
    bl_category = "Patinova"


class PATINOVA_OT_reload(bpy.types.Operator):
    """Ask the patinova program again for its parameters and presets"""
    bl_idname = "patinova.reload"
    bl_label = "Reload Patinova"

    def execute(self, context):
        settings.load()
        if settings.state["problem"]:
            return jobs.report_failure(self, context, settings.state["problem"])
        self.report({"INFO"}, "Patinova: %s" % settings.state["version"])
        return {"FINISHED"}


def _reload_on_change(self, context):
    settings.load()


class PatinovaPreferences(bpy.types.AddonPreferences):
    bl_idname = __package__

    __annotations__ = {
        "program": bpy.props.StringProperty(
            name="patinova Program", subtype="FILE_PATH", update=_reload_on_change,
            description="The patinova command line program; empty: patinova on PATH"),
        "config_dir": bpy.props.StringProperty(
            name="Config Folder", subtype="DIR_PATH", update=_reload_on_change,
            description="Folder of patinova.ini and the preset files; empty: patinova's own"),
    }

    def draw(self, context):
        self.layout.prop(self, "program")
        self.layout.prop(self, "config_dir")
        state = settings.state
        if state["problem"]:
            box = self.layout.box()
            box.alert = True
            _wrapped(box, state["problem"], 80)
        else:
            self.layout.label(text="%s (%s)" % (state["version"], state["program"]))
        self.layout.operator("patinova.reload", icon="FILE_REFRESH")
