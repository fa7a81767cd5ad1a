/*
 * Writes a repeatable rock-like mesh for tests as an OBJ, its MTL material and a JPEG texture.
 * Positions, texture coordinates and normals are emitted from one grid in the same row-by-row
 * order, so a single index names all three in a face. The radius function shapes the grid, the
 * vector helpers derive the normals from it, and the texture comes last. A failure stops the work
 * at once and leaves the files written before it.
 */
#include "tests/support/generated_model.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

namespace testmodel {

namespace {

const double kPi = 3.14159265358979323846;
const int kTextureSide = 512; // pixels

struct Point {
    double x, y, z;
};

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point cross(Point a, Point b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point normalised(Point a)
{
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    // A zero vector has no direction, so it becomes straight up instead of a division by zero.
    return length > 0 ? Point{a.x / length, a.y / length, a.z / length} : Point{0, 1, 0};
}

// Radius of the surface in a direction: a few overlapping waves, like a rough rock.
double radiusAt(double theta, double phi)
{
    // The weights add up to 0.10, so the radius stays between 0.9 and 1.1. Theta is multiplied by
    // whole numbers only, so the surface meets itself again after a full turn.
    return 1.0 + 0.05 * std::sin(7 * theta) * std::sin(5 * phi) +
           0.03 * std::sin(13 * theta + 2 * phi) * std::cos(11 * phi) +
           0.02 * std::cos(23 * theta - 17 * phi);
}

bool writeTexture(const std::string &path, std::string &error)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = "cannot write '" + path + "'";
        return false;
    }
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    // The error handler has to be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kTextureSide;
    cinfo.image_height = kTextureSide;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<unsigned char> row(3 * kTextureSide);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < kTextureSide; ++x) {
            // Brown and grey checks under a soft gradient: a rock's colours with a visible grain.
            const bool check = ((x / 32) + (y / 32)) % 2 == 0;
            // Whole-number division gives at most 39 + 29 = 68, so the brightest channel reaches
            // 150 + 68 = 218 and fits a byte.
            const int shade = 40 * x / kTextureSide + 30 * y / kTextureSide;
            row[3 * x + 0] = static_cast<unsigned char>((check ? 150 : 110) + shade);
            row[3 * x + 1] = static_cast<unsigned char>((check ? 110 : 100) + shade);
            row[3 * x + 2] = static_cast<unsigned char>((check ? 80 : 95) + shade / 2);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Buffered data may reach the disk only at fclose, so a full disk can show up here.
    const bool written = std::fclose(file) == 0;
    if (!written)
        error = "cannot write '" + path + "'";
    return written;
}

} // namespace

bool writeBumpySphere(const std::string &dir, const std::string &name, int triangles,
                      GeneratedModel &model, std::string &error)
{
    // Rings of `slices` quads between `stacks` + 1 circles of latitude; the two polar rings have
    // one triangle per slice, the others two: 2 * slices * (stacks - 1) triangles.
    int stacks = 2;
    // For 100 triangles, 5 stacks give 2 * 10 * 4 = 80, too few, and 6 give 2 * 12 * 5 = 120, so
    // the result is 6 stacks and 12 slices. A request of 8 or less, zero and negative included,
    // keeps 2 stacks and 4 slices.
    while (2 * (2 * stacks) * (stacks - 1) < triangles)
        ++stacks;
    const int slices = 2 * stacks;

    // Grid of (stacks + 1) x (slices + 1) corners: the last column repeats the first with u = 1.
    const int columns = slices + 1;
    std::vector<Point> positions;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            // j % slices brings the last column back to angle 0 exactly, so both sides of the seam
            // have identical positions and no gap opens.
            const double phi = kPi * i / stacks, theta = 2 * kPi * (j % slices) / slices;
            const double r = radiusAt(theta, phi);
            positions.push_back({r * std::sin(phi) * std::cos(theta), r * std::cos(phi),
                                 -r * std::sin(phi) * std::sin(theta)});
        }
    auto at = [&](int i, int j) { return positions[i * columns + j]; };
    // Normals across the neighbouring grid corners; at the poles, straight out.
    std::vector<Point> normals;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j) {
            if (i == 0 || i == stacks) {
                normals.push_back({0, i == 0 ? 1.0 : -1.0, 0});
                continue;
            }
            // The neighbours wrap past the seam without using the repeated column: with 12 slices,
            // columns 0 and 12 both take 11 and 1 and so get the same normal.
            const int left = (j + slices - 1) % slices, right = (j + 1) % slices;
            const Point along = sub(at(i, right), at(i, left));
            const Point down = sub(at(i + 1, j), at(i - 1, j));
            // South cross east points outward; swapping the operands would turn the normals
            // inward.
            normals.push_back(normalised(cross(down, along)));
        }

    const std::string base = dir + "/" + name;
    // A caller may pass a used model, and the count that face() increments has to start from 0.
    model = GeneratedModel();
    model.objPath = base + ".obj";
    std::FILE *obj = std::fopen(model.objPath.c_str(), "w");
    if (!obj) {
        error = "cannot write '" + model.objPath + "'";
        return false;
    }
    std::fprintf(obj, "# bumpy sphere, %d stacks x %d slices\nmtllib %s.mtl\no %s\n", stacks,
                 slices, name.c_str(), name.c_str());
    for (const Point &p : positions)
        std::fprintf(obj, "v %.6f %.6f %.6f\n", p.x, p.y, p.z);
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j <= slices; ++j)
            std::fprintf(obj, "vt %.6f %.6f\n", double(j) / slices, 1.0 - double(i) / stacks);
    for (const Point &n : normals)
        std::fprintf(obj, "vn %.6f %.6f %.6f\n", n.x, n.y, n.z);
    std::fprintf(obj, "usemtl rock\n");
    auto corner = [&](int i, int j) { return i * columns + j + 1; };
    auto face = [&](int a, int b, int c) {
        std::fprintf(obj, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, b, b, b, c, c, c);
        ++model.triangles;
    };
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const int a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1),
                      d = corner(i, j + 1);
            // Counter-clockwise seen from outside: down the meridian, then east.
            if (i != 0)
                face(a, b, d);
            // In the top ring a and d are both the pole, in the bottom ring b and c are, so the
            // triangle holding both of them is left out there.
            if (i != stacks - 1)
                face(d, b, c);
        }
    // Counts the repeated seam column and the copies of the poles too: 6 stacks and 12 slices give
    // 7 * 13 = 91.
    model.vertices = int(positions.size());
    if (std::fclose(obj) != 0) {
        error = "cannot write '" + model.objPath + "'";
        return false;
    }

    const std::string mtlPath = base + ".mtl";
    std::FILE *mtl = std::fopen(mtlPath.c_str(), "w");
    if (!mtl) {
        error = "cannot write '" + mtlPath + "'";
        return false;
    }
    std::fprintf(mtl,
                 "newmtl rock\nKa 0.2 0.2 0.2\nKd 0.8 0.8 0.8\nKs 0.1 0.1 0.1\nNs 10\n"
                 "map_Kd %s.jpg\n",
                 name.c_str());
    if (std::fclose(mtl) != 0) {
        error = "cannot write '" + mtlPath + "'";
        return false;
    }
    return writeTexture(base + ".jpg", error);
}

} // namespace testmodel
