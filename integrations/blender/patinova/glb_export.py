"""The add-on's own .glb writer: the objects' evaluated meshes (modifiers
applied) as one node each, named after the object, with the object's world
matrix, positions, the corners' normals and every UV map, y up as glTF
asks. It writes what patinova reads of Blender's glTF exporter's output
(with materials, cameras and lights off), in a small fraction of the time:
the mesh data goes through numpy arrays, not through Python per vertex, so
a scene of a million triangles is written in well under a second instead
of seconds.

Axes: Blender is z up; glTF is y up. A point (x, y, z) is stored as
(x, z, -y), and a node's matrix M as C M C^-1 with C that turn. UV maps
are stored with v flipped (glTF's v runs down the image), as Blender's
exporter does, so images baked on TEXCOORD_n fit the UV map n in Blender.

Thread safety: Blender's main thread only.
"""

import json
import struct

import numpy

# glTF constants.
_FLOAT, _UINT = 5126, 5125
_ARRAY_BUFFER, _ELEMENT_ARRAY_BUFFER = 34962, 34963
# z up -> y up: (x, y, z) -> (x, z, -y).
_TURN = numpy.array([[1.0, 0.0, 0.0, 0.0],
                     [0.0, 0.0, 1.0, 0.0],
                     [0.0, -1.0, 0.0, 0.0],
                     [0.0, 0.0, 0.0, 1.0]])


class _Buffer:
    """The binary chunk and its views and accessors."""

    def __init__(self):
        self.parts, self.size = [], 0
        self.views, self.accessors = [], []

    def add(self, array, kind, target, bounds=False):
        data = numpy.ascontiguousarray(array)
        raw = data.tobytes()
        self.views.append({"buffer": 0, "byteOffset": self.size, "byteLength": len(raw),
                           "target": target})
        self.parts.append(raw)
        self.size += len(raw)
        pad = (-self.size) % 4
        if pad:
            self.parts.append(b"\0" * pad)
            self.size += pad
        accessor = {"bufferView": len(self.views) - 1, "count": int(data.shape[0]),
                    "componentType": _UINT if data.dtype == numpy.uint32 else _FLOAT,
                    "type": kind}
        if bounds:
            accessor["min"] = [float(v) for v in data.min(axis=0)]
            accessor["max"] = [float(v) for v in data.max(axis=0)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1


def _corner_normals(mesh, count):
    normals = numpy.empty(count * 3, dtype=numpy.float32)
    if hasattr(mesh, "corner_normals"):  # Blender 4.1 and later
        mesh.corner_normals.foreach_get("vector", normals)
    else:
        mesh.calc_normals_split()
        mesh.loops.foreach_get("normal", normals)
    return normals.reshape(-1, 3)


def _turn(v):
    return numpy.stack((v[:, 0], v[:, 2], -v[:, 1]), axis=1)


def _mesh_arrays(mesh):
    """(positions, normals, [uv per map], triangle indices) per corner, in
    glTF's axes; None for a mesh without triangles."""
    mesh.calc_loop_triangles()
    tris = len(mesh.loop_triangles)
    if tris == 0:
        return None
    corners = numpy.empty(tris * 3, dtype=numpy.uint32)
    mesh.loop_triangles.foreach_get("loops", corners)
    loops = len(mesh.loops)
    vertex_of = numpy.empty(loops, dtype=numpy.int64)
    mesh.loops.foreach_get("vertex_index", vertex_of)
    co = numpy.empty(len(mesh.vertices) * 3, dtype=numpy.float32)
    mesh.vertices.foreach_get("co", co)
    positions = co.reshape(-1, 3)[vertex_of]
    normals = _corner_normals(mesh, loops)

    uvs = []
    for layer in mesh.uv_layers:
        uv = numpy.empty(loops * 2, dtype=numpy.float32)
        layer.data.foreach_get("uv", uv)
        uv = uv.reshape(-1, 2)
        uv[:, 1] = 1.0 - uv[:, 1]
        uvs.append(uv)
    return (_turn(positions).astype(numpy.float32), _turn(normals).astype(numpy.float32),
            uvs, corners)


def write_glb(path, objects, depsgraph):
    """Writes objects (mesh objects, evaluated in depsgraph) to path; returns
    the names of the objects written (those with at least one triangle)."""
    buf = _Buffer()
    nodes, meshes, written = [], [], []
    for obj in objects:
        evaluated = obj.evaluated_get(depsgraph)
        mesh = evaluated.to_mesh()
        try:
            arrays = _mesh_arrays(mesh)
        finally:
            evaluated.to_mesh_clear()
        if arrays is None:
            continue
        positions, normals, uvs, corners = arrays
        attributes = {"POSITION": buf.add(positions, "VEC3", _ARRAY_BUFFER, bounds=True),
                      "NORMAL": buf.add(normals, "VEC3", _ARRAY_BUFFER)}
        for k, uv in enumerate(uvs):
            attributes["TEXCOORD_%d" % k] = buf.add(uv, "VEC2", _ARRAY_BUFFER)
        indices = buf.add(corners, "SCALAR", _ELEMENT_ARRAY_BUFFER)
        meshes.append({"name": obj.name,
                       "primitives": [{"attributes": attributes, "indices": indices}]})
        world = numpy.array(obj.matrix_world, dtype=numpy.float64)
        matrix = _TURN @ world @ _TURN.T
        # glTF stores matrices column by column.
        nodes.append({"name": obj.name, "mesh": len(meshes) - 1,
                      "matrix": [float(v) for v in matrix.T.reshape(-1)]})
        written.append(obj.name)
    doc = {"asset": {"version": "2.0", "generator": "Patinova Blender add-on"},
           "scene": 0, "scenes": [{"nodes": list(range(len(nodes)))}],
           "nodes": nodes, "meshes": meshes, "accessors": buf.accessors,
           "bufferViews": buf.views, "buffers": [{"byteLength": buf.size}]}
    text = json.dumps(doc, separators=(",", ":")).encode("utf-8")
    text += b" " * ((-len(text)) % 4)
    total = 12 + 8 + len(text) + 8 + buf.size
    with open(path, "wb") as f:
        f.write(struct.pack("<III", 0x46546C67, 2, total))
        f.write(struct.pack("<II", len(text), 0x4E4F534A))
        f.write(text)
        f.write(struct.pack("<II", buf.size, 0x004E4942))
        for part in buf.parts:
            f.write(part)
    return written
