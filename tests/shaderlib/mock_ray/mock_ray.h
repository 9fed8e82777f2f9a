// A tiny stand-in renderer for shader tests: a shared library exporting the
// mi_ functions the weathering shader uses, over a handful of triangles with
// brute-force ray-triangle intersection. Object space equals internal space.
//
// What it honours: the ray falloff (no hit beyond the stop distance; a stop
// distance of 0 or less sets no limit), the
// state's current primitive (skipped unless cleared), the child state of the
// last probe (point, normals facing the ray, distance, instance, primitive),
// instance labels, vertex normals, constant-colour textures and shaders,
// values of attached parameters, the framebuffer "patinova" and a
// deterministic Halton sequence for mi_sample.
//
// Thread safety: none; tests drive it from one thread.
#pragma once

#include "mi/mi_shader.h"

extern "C" {

void mock_reset();
// Returns the triangle's index; its address (mock_triangle) is its primitive.
int mock_add_triangle(miVector a, miVector b, miVector c, miTag instance);
// Two triangles corner, corner + e1, corner + e1 + e2, corner + e2.
int mock_add_quad(miVector corner, miVector e1, miVector e2, miTag instance);
// The six faces of an axis-aligned box.
void mock_add_box(miVector lo, miVector hi, miTag instance);
void mock_set_vertex_normals(int triangle, miVector na, miVector nb, miVector nc);
const void* mock_triangle(int triangle);
void mock_set_label(miTag instance, miUint label);
// Colour of mi_call_shader / mi_lookup_color_texture for a tag.
void mock_set_color(miTag tag, miColor color);
// Value mi_phen_eval returns for a parameter with this shader attached.
void mock_set_phen_value(miTag tag, const void* value, int size);
void mock_enable_framebuffer(int enabled);

struct MockCounters {
    int probes;
    int pins;        // mi_db_access minus mi_db_unpin
    int interfaces;  // mi_get_shader_interface minus release
    int fb_puts;
    miColor fb_last;
    long last_seed;
    int seeds;
    int shader_calls;
    double falloff_start, falloff_stop;
};
MockCounters mock_counters();

}  // extern "C"
