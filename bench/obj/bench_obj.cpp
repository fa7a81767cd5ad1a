// Times CarregaObjeto against tinyobjloader on the same generated model (about 1,000,000
// vertices with normals and texture coordinates, 2,000,000 triangles in 4 objects), each load in
// a child process of its own so that its peak memory is its own. Last two lines: memory ratio M
// (ours / tinyobjloader's peak), then ratio R (ours / tinyobjloader's time).
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include <tiny_obj_loader.h>

#include "model/obj.h"

namespace {

const int kObjects = 4;
const int kSide = 500; // vertices per grid side: 4 x 500 x 500 = 1,000,000 vertices

void generate(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    long base = 0;
    for (int o = 0; o < kObjects; ++o) {
        std::fprintf(f, "o grade%d\n", o);
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                float x = i * 0.01f + o * 10, z = j * 0.01f;
                float y = 0.25f * std::sin(x * 3.1f) * std::cos(z * 2.3f);
                std::fprintf(f, "v %.6f %.6f %.6f\n", x, y, z);
            }
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                float nx = 0.1f * std::sin(i * 0.37f), nz = 0.1f * std::cos(j * 0.21f);
                float len = std::sqrt(nx * nx + 1 + nz * nz);
                std::fprintf(f, "vn %.6f %.6f %.6f\n", nx / len, 1 / len, nz / len);
            }
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j)
                std::fprintf(f, "vt %.6f %.6f\n", i / float(kSide - 1), j / float(kSide - 1));
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                long a = base + i * kSide + j + 1, b = a + 1, c = a + kSide, d = c + 1;
                std::fprintf(f, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", a, a, a, c, c, c, b, b, b);
                std::fprintf(f, "f %ld/%ld/%ld %ld/%ld/%ld %ld/%ld/%ld\n", b, b, b, c, c, c, d, d, d);
            }
        base += long(kSide) * kSide;
    }
    std::fclose(f);
}

double loadOurs(const std::string &path)
{
    auto t0 = std::chrono::steady_clock::now();
    OBJ *model = CarregaObjeto(path, false);
    auto t1 = std::chrono::steady_clock::now();
    if (!model)
        std::exit(2);
    return std::chrono::duration<double>(t1 - t0).count();
}

double loadTiny(const std::string &path)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    auto t0 = std::chrono::steady_clock::now();
    bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr,
                               false);
    auto t1 = std::chrono::steady_clock::now();
    if (!ok || attrib.vertices.size() != 3u * kObjects * kSide * kSide)
        std::exit(2);
    return std::chrono::duration<double>(t1 - t0).count();
}

struct Run {
    double seconds;
    long peakKb;
};

// One load in a child process: its time through a pipe, its peak resident memory from wait4.
Run inChild(double (*load)(const std::string &), const std::string &path)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!std::freopen("/dev/null", "w", stdout)) // the reader's report
            _exit(1);
        double s = load(path);
        if (write(fds[1], &s, sizeof s) != sizeof s)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Run run{-1, 0};
    if (read(fds[0], &run.seconds, sizeof run.seconds) != sizeof run.seconds)
        run.seconds = -1;
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.seconds < 0) {
        std::fprintf(stderr, "a load failed\n");
        std::exit(1);
    }
    run.peakKb = usage.ru_maxrss;
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string path = argc > 1 ? argv[1]
                                      : (std::filesystem::temp_directory_path() /
                                         "fortress_bench_obj.obj").string();
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::printf("generating %s\n", path.c_str());
        std::fflush(stdout);
        generate(path);
        stat(path.c_str(), &info);
    }
    std::printf("model: %s, %.0f MB, %d objects, %d vertices, %d triangles (v/t/n)\n", path.c_str(),
                info.st_size / 1e6, kObjects, kObjects * kSide * kSide,
                kObjects * 2 * (kSide - 1) * (kSide - 1));
    std::fflush(stdout);

    const int repeats = 3;
    Run ours{1e9, 0}, tiny{1e9, 0};
    for (int r = 0; r < repeats; ++r) {
        Run a = inChild(loadOurs, path), b = inChild(loadTiny, path);
        ours.seconds = std::min(ours.seconds, a.seconds);
        tiny.seconds = std::min(tiny.seconds, b.seconds);
        ours.peakKb = std::max(ours.peakKb, a.peakKb);
        tiny.peakKb = std::max(tiny.peakKb, b.peakKb);
    }
    std::printf("CarregaObjeto:  %.3f s (best of %d), peak memory %.0f MB\n", ours.seconds, repeats,
                ours.peakKb / 1024.0);
    std::printf("tinyobjloader:  %.3f s (best of %d), peak memory %.0f MB\n", tiny.seconds, repeats,
                tiny.peakKb / 1024.0);
    // What the model's own types need, whatever the reader does: every face with its three
    // index lists of three ints, every position, normal and texture coordinate.
    const double faces = 2.0 * kObjects * (kSide - 1) * (kSide - 1);
    const double points = double(kObjects) * kSide * kSide;
    int *list = new int[3];
    const size_t listBytes = malloc_usable_size(list);
    delete[] list;
    const double floorBytes = faces * (sizeof(FACE) + 3.0 * listBytes) +
                              points * (2 * sizeof(VERT) + sizeof(TEXCOORD));
    std::printf("data model floor: %.0f MB (FACE %zu B + 3 index lists of %zu B usable, VERT %zu B, "
                "TEXCOORD %zu B)\n",
                floorBytes / (1024.0 * 1024.0), sizeof(FACE), listBytes, sizeof(VERT),
                sizeof(TEXCOORD));
    std::printf("goal: ratio at most 0.35 (stretch 0.25), memory ratio at most 1.5\n");
    std::printf("memory ratio %.3f\n", double(ours.peakKb) / tiny.peakKb);
    std::printf("ratio %.3f\n", ours.seconds / tiny.seconds);
    return 0;
}
