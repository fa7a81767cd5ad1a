#!/usr/bin/env python3
# Writes the glTF fixtures of tests/model/fixtures/gltf/ (Python's json, struct, zlib and base64
# only), and the Z-up OBJ beside them. Run it from anywhere:
#     python3 tests/model/make_gltf_fixtures.py
#
# cube.gltf + cube.bin, cube_embedded.gltf, cube.glb: the same cube in the three forms, sides
#   -0.5..0.5 moved by its node to (1, 2, 3), 24 vertices with normals, 12 triangles in 16-bit
#   indices, one material of base colour (0.25, 0.5, 0.75, 1).
# quad_u8.gltf, quad_u16.gltf, quad_u32.glb, quad_none.gltf: a textured square from (-1, -1) to
#   (1, 1) facing +z, 2 triangles, without normals; 8-, 16-, 32-bit indices and none. The first
#   three show quadrants.png (8 x 8: red top left, green top right, blue bottom left, white bottom
#   right), from the file beside it, a data URI and the glb's buffer; quad_none shows
#   top_white.jpg (4 x 4: the upper two rows white, the lower two black), a JPEG.
# nested.gltf: a triangle (0,0,0) (1,0,0) (0,1,0) under two levels of nodes: the root moved by
#   (10, 0, 0), turned 90 degrees about +y and scaled by 2; its child by the matrix that moves by
#   (0, 0, 1); the child's child holds the mesh. Its material blends at alpha 0.5.
# strips.gltf: one strip of 4 corners (2 triangles), one fan of 5 (3 triangles) and a line
#   primitive, which is not drawn.
# z_up.obj (in fixtures/): a box 1 x 1 wide and 4 tall along +z, standing on z = 0.
import base64
import json
import os
import shutil
import struct
import zlib

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures")
HERE = os.path.join(FIXTURES, "gltf")

FLOAT, UBYTE, USHORT, UINT = 5126, 5121, 5123, 5125
ARRAY, ELEMENTS = 34962, 34963


def png(width, height, pixel):
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width))
                    for y in range(height))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def quadrant(x, y):
    top, left = y < 4, x < 4
    if top:
        return (255, 0, 0) if left else (0, 255, 0)
    return (0, 0, 255) if left else (255, 255, 255)


class Builder:
    """One buffer of aligned views, and the accessors over them."""

    def __init__(self):
        self.data = bytearray()
        self.views, self.accessors = [], []

    def add(self, fmt, values, components, component_type, target, with_bounds=False):
        while len(self.data) % 4:
            self.data += b"\x00"
        offset = len(self.data)
        self.data += struct.pack("<%d%s" % (len(values), fmt), *values)
        self.views.append({"buffer": 0, "byteOffset": offset,
                           "byteLength": len(self.data) - offset, "target": target})
        accessor = {"bufferView": len(self.views) - 1, "componentType": component_type,
                    "count": len(values) // components,
                    "type": {1: "SCALAR", 2: "VEC2", 3: "VEC3"}[components]}
        if with_bounds:
            accessor["min"] = [min(values[k::components]) for k in range(components)]
            accessor["max"] = [max(values[k::components]) for k in range(components)]
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def add_bytes(self, data):
        while len(self.data) % 4:
            self.data += b"\x00"
        offset = len(self.data)
        self.data += data
        self.views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(data)})
        return len(self.views) - 1

    def padded(self):
        while len(self.data) % 4:
            self.data += b"\x00"
        return bytes(self.data)


def write_forms(name, document, builder, forms):
    data = builder.padded()
    document["bufferViews"] = builder.views
    document["accessors"] = builder.accessors
    document["asset"] = {"version": "2.0", "generator": "make_gltf_fixtures.py"}
    for form, file_name in forms:
        doc = json.loads(json.dumps(document))
        if form == "external":
            bin_name = os.path.splitext(file_name)[0] + ".bin"
            with open(os.path.join(HERE, bin_name), "wb") as f:
                f.write(data)
            doc["buffers"] = [{"uri": bin_name, "byteLength": len(data)}]
        elif form == "embedded":
            doc["buffers"] = [{"uri": "data:application/octet-stream;base64," +
                               base64.b64encode(data).decode(), "byteLength": len(data)}]
        if form == "glb":
            doc["buffers"] = [{"byteLength": len(data)}]
            text = json.dumps(doc, separators=(",", ":")).encode()
            text += b" " * (-len(text) % 4)
            body = (struct.pack("<I4s", len(text), b"JSON") + text +
                    struct.pack("<I4s", len(data), b"BIN\x00") + data)
            with open(os.path.join(HERE, file_name), "wb") as f:
                f.write(struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body)
        else:
            with open(os.path.join(HERE, file_name), "w") as f:
                json.dump(doc, f, indent=1)
                f.write("\n")


def cube():
    b = Builder()
    positions, normals, indices = [], [], []
    for axis in range(3):
        for sign in (1, -1):
            normal = [0, 0, 0]
            normal[axis] = sign
            u, v = (axis + 1) % 3, (axis + 2) % 3
            base = len(positions) // 3
            for a, c in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0, 0, 0]
                p[axis] = 0.5 * sign
                p[u], p[v] = 0.5 * a * sign, 0.5 * c
                positions += p
                normals += normal
            indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    pos = b.add("f", positions, 3, FLOAT, ARRAY, True)
    nor = b.add("f", normals, 3, FLOAT, ARRAY)
    ind = b.add("H", indices, 1, USHORT, ELEMENTS)
    document = {
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "cube", "mesh": 0, "translation": [1, 2, 3]}],
        "meshes": [{"primitives": [{"attributes": {"POSITION": pos, "NORMAL": nor},
                                    "indices": ind, "material": 0}]}],
        "materials": [{"name": "blue grey",
                       "pbrMetallicRoughness": {"baseColorFactor": [0.25, 0.5, 0.75, 1]}}],
    }
    write_forms("cube", document, b, [("external", "cube.gltf"),
                                      ("embedded", "cube_embedded.gltf"), ("glb", "cube.glb")])


def quad(file_name, index_format, form, image):
    b = Builder()
    corners = [(-1, -1, 0, 0, 1), (1, -1, 0, 1, 1), (1, 1, 0, 1, 0), (-1, 1, 0, 0, 0)]
    order = [0, 1, 2, 0, 2, 3]
    if index_format is None:
        corners = [corners[k] for k in order]
    positions = [c for corner in corners for c in corner[:3]]
    texcoords = [c for corner in corners for c in corner[3:]]
    primitive = {"attributes": {"POSITION": b.add("f", positions, 3, FLOAT, ARRAY, True),
                                "TEXCOORD_0": b.add("f", texcoords, 2, FLOAT, ARRAY)},
                 "material": 0}
    if index_format is not None:
        fmt, component_type = index_format
        primitive["indices"] = b.add(fmt, order, 1, component_type, ELEMENTS)
    if image == "png file":
        images = [{"uri": "quadrants.png"}]
    elif image == "png data":
        images = [{"uri": "data:image/png;base64," +
                   base64.b64encode(png(8, 8, quadrant)).decode()}]
    elif image == "png buffer":
        images = [{"bufferView": b.add_bytes(png(8, 8, quadrant)), "mimeType": "image/png"}]
    else:
        images = [{"uri": "top_white.jpg"}]
    document = {
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"name": "quad", "primitives": [primitive]}],
        "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1, 0.3],
                                                "baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}],
        "images": images,
    }
    write_forms(file_name, document, b, [(form, file_name)])


def nested():
    b = Builder()
    pos = b.add("f", [0, 0, 0, 1, 0, 0, 0, 1, 0], 3, FLOAT, ARRAY, True)
    half = 0.5 ** 0.5
    document = {
        "scenes": [{"nodes": [0]}],
        "nodes": [
            {"name": "root", "children": [1], "translation": [10, 0, 0],
             "rotation": [0, half, 0, half], "scale": [2, 2, 2]},
            {"name": "middle", "children": [2],
             "matrix": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1]},
            {"name": "leaf", "mesh": 0},
        ],
        "meshes": [{"primitives": [{"attributes": {"POSITION": pos}, "material": 0}]}],
        "materials": [{"name": "glass", "alphaMode": "BLEND",
                       "pbrMetallicRoughness": {"baseColorFactor": [0, 1, 0, 0.5]}}],
    }
    write_forms("nested", document, b, [("embedded", "nested.gltf")])


def strips():
    b = Builder()
    strip = b.add("f", [0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0], 3, FLOAT, ARRAY, True)
    fan = b.add("f", [0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1, -1, 1, 1], 3, FLOAT, ARRAY, True)
    line = b.add("f", [0, 0, 2, 1, 0, 2], 3, FLOAT, ARRAY, True)
    document = {
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"name": "strips", "primitives": [
            {"attributes": {"POSITION": strip}, "mode": 5},
            {"attributes": {"POSITION": fan}, "mode": 6},
            {"attributes": {"POSITION": line}, "mode": 1}]}],
    }
    write_forms("strips", document, b, [("embedded", "strips.gltf")])


def z_up_obj():
    lines = ["# a box 1 x 1 wide, 4 tall along +z, standing on z = 0"]
    for z in (0, 4):
        for x, y in ((0, 0), (1, 0), (1, 1), (0, 1)):
            lines.append("v %d %d %d" % (x, y, z))
    faces = [(1, 4, 3, 2), (5, 6, 7, 8), (1, 2, 6, 5), (2, 3, 7, 6), (3, 4, 8, 7), (4, 1, 5, 8)]
    lines += ["f %d %d %d %d" % f for f in faces]
    with open(os.path.join(FIXTURES, "z_up.obj"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(HERE, exist_ok=True)
    with open(os.path.join(HERE, "quadrants.png"), "wb") as f:
        f.write(png(8, 8, quadrant))
    shutil.copy(os.path.join(FIXTURES, "top_white.jpg"), os.path.join(HERE, "top_white.jpg"))
    cube()
    quad("quad_u8.gltf", ("B", UBYTE), "embedded", "png file")
    quad("quad_u16.gltf", ("H", USHORT), "embedded", "png data")
    quad("quad_u32.glb", ("I", UINT), "glb", "png buffer")
    quad("quad_none.gltf", None, "embedded", "jpeg file")
    nested()
    strips()
    z_up_obj()


if __name__ == "__main__":
    main()
