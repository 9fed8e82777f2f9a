"""What the add-on's headless tests share: installing and enabling the
add-on from its zip (as an artist does with "Install add-on"), a small test
scene (a wall with a ledge and a window sill above a ground plane, a camera),
reading EXR channels, and checks that fail the test with a message."""

import ctypes
import os
import subprocess
import sys

import bpy
import numpy

ROOT = os.environ["PATINOVA_TEST_ROOT"]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what)


def finish():
    """Ends the test: exit 1 with the list of failures, else 0."""
    if failures:
        print("%d check(s) failed" % len(failures))
        sys.exit(1)
    print("all checks passed")
    sys.exit(0)


def skip(reason):
    print("SKIPPED:", reason)
    sys.exit(77)


def enable_addon():
    bpy.ops.preferences.addon_install(filepath=os.environ["PATINOVA_ADDON_ZIP"],
                                      overwrite=True)
    bpy.ops.preferences.addon_enable(module="patinova")
    import patinova
    return patinova


def clear_scene():
    for o in list(bpy.data.objects):
        bpy.data.objects.remove(o, do_unlink=True)


def box(name, location, size):
    """A box mesh object of the given size (metres) centred at location."""
    bpy.ops.mesh.primitive_cube_add(size=1.0, location=location)
    o = bpy.context.active_object
    o.name = o.data.name = name
    o.scale = size
    bpy.ops.object.transform_apply(location=False, rotation=False, scale=True)
    return o


def facade_scene():
    """A wall 4 m wide and 3 m tall facing -y, a ledge along it at 2 m, a
    window sill below a recess at 1 m, a ground plane; a camera in front."""
    clear_scene()
    objects = {
        "Wall": box("Wall", (0, 0.1, 1.5), (4, 0.2, 3)),
        "Ledge": box("Ledge", (0, -0.25, 2.05), (4, 0.5, 0.1)),
        "Sill": box("Sill", (1, -0.1, 0.95), (1, 0.2, 0.05)),
        "Ground": box("Ground", (0, -2, -0.05), (8, 8, 0.1)),
    }
    bpy.ops.object.camera_add(location=(1.5, -7, 1.6))
    cam = bpy.context.active_object
    cam.name = "Camera"
    cam.rotation_euler = (1.5708, 0, 0.2)
    bpy.context.scene.camera = cam
    r = bpy.context.scene.render
    r.resolution_x, r.resolution_y, r.resolution_percentage = 160, 120, 100
    return objects, cam


def exr_channels(path):
    """The channel names of an EXR, as oiiotool lists them."""
    out = subprocess.run(["oiiotool", "--info", "-v", path], capture_output=True,
                         text=True).stdout
    for line in out.splitlines():
        if "channel list:" in line:
            return [c.strip() for c in line.split(":", 1)[1].split(",")]
    return []


def exr_channel(path, channel):
    """One channel of an image as rows of floats, top row first."""
    one = os.path.join(ROOT, "channel.exr")
    subprocess.run(["oiiotool", path, "--ch", channel, "-o", one], check=True)
    out = subprocess.run(["oiiotool", "--dumpdata", one], capture_output=True, text=True,
                         check=True).stdout
    os.remove(one)
    pixels = {}
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Pixel ("):
            xy, value = line[len("Pixel ("):].split("):")
            x, y = (int(v) for v in xy.split(","))
            pixels[(x, y)] = float(value)
    width = max(x for x, _ in pixels) + 1
    height = max(y for _, y in pixels) + 1
    rows = numpy.zeros((height, width), dtype=numpy.float32)
    for (x, y), v in pixels.items():
        rows[y, x] = v
    return rows


def _flush():
    # Blender prints reports through C's stdio: its buffer, then Python's.
    sys.stdout.flush()
    ctypes.CDLL(None).fflush(None)


class Captured:
    """What Blender prints (operator reports included) while in the block."""

    def __enter__(self):
        _flush()
        self._path = os.path.join(ROOT, "captured.txt")
        self._file = open(self._path, "w+")
        self._saved = os.dup(1)
        os.dup2(self._file.fileno(), 1)
        return self

    def __exit__(self, *exc):
        _flush()
        os.dup2(self._saved, 1)
        os.close(self._saved)
        self._file.seek(0)
        self.text = self._file.read()
        self._file.close()
        os.remove(self._path)
        print(self.text, end="")
        return False
