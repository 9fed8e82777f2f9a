"""Patinova for Blender: procedural weathering baked into the artist's own
materials and rendered as masks for the compositor, by driving the
`patinova` command line (no compiled parts)."""

bl_info = {
    "name": "Patinova",
    "author": "Patinova developers",
    "version": (2, 0, 0),
    "blender": (3, 4, 0),
    "location": "Properties > Material > Patinova; 3D View > Sidebar > Patinova",
    "description": "Procedural weathering: bake it into materials, render its masks",
    "category": "Material",
}

import bpy  # noqa: E402

from . import bake, jobs, panels, render_masks, settings  # noqa: E402

_classes = (
    panels.PatinovaPreferences,
    panels.PATINOVA_OT_reload,
    jobs.PATINOVA_OT_cancel,
    render_masks.PATINOVA_OT_render_masks,
    bake.PATINOVA_OT_bake,
    panels.PATINOVA_PT_material,
    panels.PATINOVA_PT_sidebar,
)


def register():
    for c in _classes:
        bpy.utils.register_class(c)
    settings.load()


def unregister():
    settings.unload()
    for c in reversed(_classes):
        bpy.utils.unregister_class(c)
