// A small fake renderer module for the rain shader tests and benchmarks. It
// exports the mi_ functions the rain shaders bind by name, over a scene of
// rectangles with brute-force intersection, a camera that is a translation, an
// identity raster projection (raster x, y = internal x, y), a fake colour
// image and an allocator that can be told to fail. Messages are recorded.
//
// Thread safety: probes, sampling and allocation may run on many threads; the
// control functions below must be called while no shader runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "mi/mi_shader.h"

namespace fake {

// Clears the scene, the log, the image, allocation failures and counters; the
// camera goes back to the origin.
void reset();
// A rectangle corner + a*u + b*v, 0 <= a, b <= 1 (u and v perpendicular). Its
// normal, u x v, is turned to face each probe ray.
void add_quad(miVector corner, miVector u, miVector v);
void set_camera(miVector position);
// Noise values; fixed values make a flight predictable.
void set_noise(float noise_2d, float noise_3d);

// Allocations larger than bytes fail (0: none fails for size).
void fail_allocations_larger_than(std::size_t bytes);
std::size_t live_bytes();
std::size_t peak_bytes();
// The file tags of the live allocations.
std::vector<std::string> live_tags();

long probe_count();

struct Message {
    bool error;
    std::string text;
};
std::vector<Message> messages();
bool has_message(bool error, const std::string& text);

void set_image(int width, int height, miColor fill);
miColor pixel(int x, int y);
int image_opens();
int image_closes();

// A state as the renderer would hand it to a shader: camera, global lock.
void init_state(miState* state, miCamera* camera);

// The module handle of this library, for miSetModuleHandle.
miModuleHandle module_handle();

}  // namespace fake
