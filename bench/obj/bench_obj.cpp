// Times CarregaObjeto against tinyobjloader on the same model, by default a generated one (about
// 1,000,000 vertices with normals and texture coordinates, 2,000,000 triangles in 4 objects),
// each load in a child process of its own so that its peak memory is its own, the two readers
// taking turns (ours, tinyobjloader's, ours, ...) and each figure the median of the rounds.
// Our reader parses on two threads and tinyobjloader on one: both the wall time and the
// process time (every thread's) are set side by side. Then the normals computed for faces
// without them: a fan of 80,000 triangles around one vertex, and a million random faces.
// Last lines: fan normals ms F (the flat fan), random faces s per million S (the worst of the
// random models, wall time), memory ratio M (ours / tinyobjloader's peak), cpu ratio C (process
// time), ratio R (wall time). Then the generated model written as a glb, read by CarregaObjeto
// and by tinygltf's own LoadBinaryFromFile in turn; the very last line: glb read ratio G.
//
//     bench_obj [MODEL.obj]    a model of your own instead of the generated one (never written)
//     bench_obj --glb          the glb comparison alone
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include "model/model.h"
#include "model/normals.h"
#include "model/obj.h"

namespace {

const int kObjects = 4;
const int kSide = 500; // vertices per grid side: 4 x 500 x 500 = 1,000,000 vertices
const int kRounds = 5; // of each timed thing; the median is the figure

// Text written in pieces, each handed on when a megabyte has gathered: to a hash and a size,
// and to a file when there is one.
class Writer {
public:
    explicit Writer(FILE *file) : file_(file) { text_.reserve(kPiece + 256); }
    ~Writer() { flush(); }

    void text(const char *s) { text_ += s; }
    void integer(long value) { text_ += std::to_string(value); }
    // value with six decimals, as printf's "%.6f" writes a float (the product below is exact:
    // 24 bits of the float times the 14 of 15625, and nearbyint rounds half to even as printf).
    void fixed(float value)
    {
        if (std::signbit(value))
            text_ += '-';
        const long long millionths = std::llround(std::nearbyint(std::fabs(double(value)) * 1e6));
        char digits[32];
        std::snprintf(digits, sizeof digits, "%lld.%06lld", millionths / 1000000,
                      millionths % 1000000);
        text_ += digits;
    }
    void line()
    {
        text_ += '\n';
        if (text_.size() >= kPiece)
            flush();
    }

    uint64_t hash() { return flush(), hash_; }
    uint64_t size() { return flush(), size_; }
    bool failed() const { return failed_; }

private:
    static const size_t kPiece = 1 << 20;
    void flush()
    {
        hash_ = fnv1a(hash_, text_.data(), text_.size());
        size_ += text_.size();
        if (file_ && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size())
            failed_ = true;
        text_.clear();
    }

public:
    static uint64_t fnv1a(uint64_t hash, const char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ static_cast<unsigned char>(data[i])) * 0x100000001b3ull;
        return hash;
    }
    static const uint64_t kStart = 0xcbf29ce484222325ull;

private:
    FILE *file_;
    std::string text_;
    uint64_t hash_ = kStart, size_ = 0;
    bool failed_ = false;
};

// The generated model's vertex i, j of object o: its position on a gentle wave, its normal and
// its texture coordinates (OBJ's, v up the image).
struct GridVertex {
    float p[3], n[3], t[2];
};

GridVertex gridVertex(int o, int i, int j)
{
    GridVertex v;
    const float x = i * 0.01f + o * 10, z = j * 0.01f;
    v.p[0] = x;
    v.p[1] = 0.25f * std::sin(x * 3.1f) * std::cos(z * 2.3f);
    v.p[2] = z;
    const float nx = 0.1f * std::sin(i * 0.37f), nz = 0.1f * std::cos(j * 0.21f);
    const float len = std::sqrt(nx * nx + 1 + nz * nz);
    v.n[0] = nx / len;
    v.n[1] = 1 / len;
    v.n[2] = nz / len;
    v.t[0] = i / float(kSide - 1);
    v.t[1] = j / float(kSide - 1);
    return v;
}

// The generated model, into out: kObjects grids of kSide x kSide vertices on a gentle wave.
void generate(Writer &out)
{
    long base = 0;
    for (int o = 0; o < kObjects; ++o) {
        out.text("o grade");
        out.integer(o);
        out.line();
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                const GridVertex v = gridVertex(o, i, j);
                out.text("v ");
                out.fixed(v.p[0]);
                out.text(" ");
                out.fixed(v.p[1]);
                out.text(" ");
                out.fixed(v.p[2]);
                out.line();
            }
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                const GridVertex v = gridVertex(o, i, j);
                out.text("vn ");
                out.fixed(v.n[0]);
                out.text(" ");
                out.fixed(v.n[1]);
                out.text(" ");
                out.fixed(v.n[2]);
                out.line();
            }
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                const GridVertex v = gridVertex(o, i, j);
                out.text("vt ");
                out.fixed(v.t[0]);
                out.text(" ");
                out.fixed(v.t[1]);
                out.line();
            }
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                long a = base + i * kSide + j + 1, b = a + 1, c = a + kSide, d = c + 1;
                const long triangles[2][3] = {{a, c, b}, {b, c, d}};
                for (const auto &tri : triangles) {
                    out.text("f");
                    for (int k = 0; k < 3; ++k)
                        for (int field = 0; field < 3; ++field) {
                            out.text(field == 0 ? " " : "/");
                            out.integer(tri[k]);
                        }
                    out.line();
                }
            }
        base += long(kSide) * kSide;
    }
}

// Size and hash of the file at path; false when it cannot be read.
bool digestOf(const std::string &path, uint64_t &size, uint64_t &hash)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<char> piece(1 << 20);
    size = 0;
    hash = Writer::kStart;
    size_t got;
    while ((got = std::fread(piece.data(), 1, piece.size(), f)) > 0) {
        hash = Writer::fnv1a(hash, piece.data(), got);
        size += got;
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The generated model at path, written again unless the file there has the size and hash of
// what the generator writes. Written beside it first and renamed, so that a run cut short or
// another run at the same time never leaves half a model behind.
void prepareGenerated(const std::string &path)
{
    Writer expected(nullptr);
    generate(expected);
    uint64_t size = 0, hash = 0;
    const bool there = digestOf(path, size, hash);
    if (there && size == expected.size() && hash == expected.hash())
        return;
    std::printf("writing %s (%s)\n", path.c_str(),
                there ? "its size or hash is not the generated model's" : "not there");
    std::fflush(stdout);
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    FILE *f = std::fopen(partial.c_str(), "wb");
    bool ok = f != nullptr;
    if (ok) {
        Writer writer(f);
        generate(writer);
        ok = !writer.failed() && writer.hash() == expected.hash();
    }
    if (!f || std::fclose(f) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        std::exit(1);
    }
}

// The same model as binary glTF: one mesh and node per grid, its positions, normals and texture
// coordinates (glTF's, v down the image, so that they read back as the OBJ's) in the one
// buffer, the triangles as 32-bit indices.
std::string generatedGlb()
{
    std::string bin, meshes, nodes, views, accessors;
    auto append = [&bin](const void *data, size_t bytes) {
        bin.append(static_cast<const char *>(data), bytes);
    };
    auto view = [&](size_t offset, size_t bytes, int target) {
        views += std::string(views.empty() ? "" : ",") + "{\"buffer\":0,\"byteOffset\":" +
                 std::to_string(offset) + ",\"byteLength\":" + std::to_string(bytes) +
                 ",\"target\":" + std::to_string(target) + "}";
    };
    int accessor = 0, viewIndex = 0;
    auto addAccessor = [&](int componentType, size_t count, const char *type) {
        accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" +
                     std::to_string(viewIndex++) + ",\"componentType\":" +
                     std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                     ",\"type\":\"" + type + "\"}";
        return accessor++;
    };
    const size_t n = size_t(kSide) * kSide;
    for (int o = 0; o < kObjects; ++o) {
        int attributes[3];
        for (int a = 0; a < 3; ++a) {
            const size_t offset = bin.size();
            for (int i = 0; i < kSide; ++i)
                for (int j = 0; j < kSide; ++j) {
                    const GridVertex v = gridVertex(o, i, j);
                    const float t[2] = {v.t[0], 1 - v.t[1]};
                    append(a == 0 ? v.p : a == 1 ? v.n : t, a == 2 ? 8 : 12);
                }
            view(offset, bin.size() - offset, 34962);
            attributes[a] = addAccessor(5126, n, a == 2 ? "VEC2" : "VEC3");
        }
        const size_t offset = bin.size();
        for (int i = 0; i + 1 < kSide; ++i)
            for (int j = 0; j + 1 < kSide; ++j) {
                const uint32_t a = uint32_t(i * kSide + j), b = a + 1, c = a + kSide, d = c + 1;
                const uint32_t triangles[6] = {a, c, b, b, c, d};
                append(triangles, sizeof triangles);
            }
        view(offset, bin.size() - offset, 34963);
        const int indices = addAccessor(5125, (bin.size() - offset) / 4, "SCALAR");
        meshes += std::string(o ? "," : "") + "{\"primitives\":[{\"attributes\":{\"POSITION\":" +
                  std::to_string(attributes[0]) + ",\"NORMAL\":" + std::to_string(attributes[1]) +
                  ",\"TEXCOORD_0\":" + std::to_string(attributes[2]) +
                  "},\"indices\":" + std::to_string(indices) + "}]}";
        nodes += std::string(o ? "," : "") + "{\"name\":\"grade" + std::to_string(o) +
                 "\",\"mesh\":" + std::to_string(o) + "}";
    }
    std::string sceneNodes;
    for (int o = 0; o < kObjects; ++o)
        sceneNodes += std::string(o ? "," : "") + std::to_string(o);
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" +
                       sceneNodes + "]}],\"nodes\":[" + nodes + "],\"meshes\":[" + meshes +
                       "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
                       "}],\"bufferViews\":[" + views + "],\"accessors\":[" + accessors + "]}";
    json.append((4 - json.size() % 4) % 4, ' ');
    auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    const size_t total = 12 + 8 + json.size() + 8 + bin.size();
    return "glTF" + word(2) + word(uint32_t(total)) + word(uint32_t(json.size())) + "JSON" + json +
           word(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
}

// The generated glb at path, written again unless the file there holds exactly its bytes.
void prepareGeneratedGlb(const std::string &path, const std::string &bytes)
{
    uint64_t size = 0, hash = 0;
    const bool there = digestOf(path, size, hash);
    if (there && size == bytes.size() &&
        hash == Writer::fnv1a(Writer::kStart, bytes.data(), bytes.size()))
        return;
    std::printf("writing %s (%s)\n", path.c_str(),
                there ? "its size or hash is not the generated model's" : "not there");
    std::fflush(stdout);
    const std::string partial = path + "." + std::to_string(getpid()) + ".part";
    FILE *f = std::fopen(partial.c_str(), "wb");
    const bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (!f || std::fclose(f) != 0 || !ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        std::remove(partial.c_str());
        std::exit(1);
    }
}

double cpuSeconds()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// What a child reports: its times and what it loaded.
struct Result {
    double seconds = -1; ///< wall time of the timed work
    double cpu = -1;     ///< process time of the timed work, every thread of the process
    long objects = 0, vertices = 0, normals = 0, texcoords = 0, faces = 0;
};

// Times work() in wall and process time; work fills in the counts.
Result timed(const std::function<bool(Result &)> &work)
{
    Result r;
    const double c0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = work(r);
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = cpuSeconds();
    if (!ok)
        std::exit(2);
    r.seconds = std::chrono::duration<double>(t1 - t0).count();
    r.cpu = c1 - c0;
    return r;
}

Result loadOurs(const std::string &path)
{
    return timed([&](Result &r) {
        OBJ *model = CarregaObjeto(path, false);
        if (!model)
            return false;
        r.objects = long(model->meshes.size());
        for (const MESH *mesh : model->meshes) {
            r.vertices += long(mesh->vertices.size());
            r.normals += long(mesh->normals.size());
            r.texcoords += long(mesh->texcoords.size());
            r.faces += long(mesh->faces.size());
        }
        return true;
    });
}

Result loadTiny(const std::string &path)
{
    return timed([&](Result &r) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, path.c_str(), nullptr,
                              false))
            return false;
        r.objects = long(shapes.size());
        r.vertices = long(attrib.vertices.size() / 3);
        r.normals = long(attrib.normals.size() / 3);
        r.texcoords = long(attrib.texcoords.size() / 2);
        for (const tinyobj::shape_t &shape : shapes)
            r.faces += long(shape.mesh.num_face_vertices.size());
        return true;
    });
}

// tinygltf's own reading of a glb (Debian's compiled library), the reference for ours.
Result loadTinyGltf(const std::string &path)
{
    return timed([&](Result &r) {
        tinygltf::TinyGLTF loader;
        tinygltf::Model model;
        std::string err, warn;
        if (!loader.LoadBinaryFromFile(&model, &err, &warn, path))
            return false;
        r.objects = long(model.meshes.size());
        for (const tinygltf::Mesh &mesh : model.meshes)
            for (const tinygltf::Primitive &primitive : mesh.primitives) {
                for (const auto &attribute : primitive.attributes) {
                    const long count = long(model.accessors[size_t(attribute.second)].count);
                    (attribute.first == "POSITION" ? r.vertices
                     : attribute.first == "NORMAL" ? r.normals
                                                   : r.texcoords) += count;
                }
                r.faces += long(model.accessors[size_t(primitive.indices)].count / 3);
            }
        return true;
    });
}

struct Run {
    Result result;
    long peakKb = 0;
};

// work() in a child process: its result through a pipe, its peak resident memory from wait4.
// The child's standard output (the reader's report) goes nowhere.
Run inChild(const std::function<Result()> &work)
{
    int fds[2];
    if (pipe(fds) != 0)
        std::exit(1);
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (!std::freopen("/dev/null", "w", stdout))
            _exit(1);
        Result r = work();
        if (write(fds[1], &r, sizeof r) != sizeof r)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Run run;
    if (read(fds[0], &run.result, sizeof run.result) != sizeof run.result)
        run.result.seconds = -1;
    close(fds[0]);
    int status = 0;
    struct rusage usage;
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || run.result.seconds < 0) {
        std::fprintf(stderr, "a timed run failed\n");
        std::exit(1);
    }
    run.peakKb = usage.ru_maxrss;
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The rounds of one timed thing.
struct Series {
    std::vector<double> seconds, cpu;
    long peakKb = 0;
    Result last;

    void add(const Run &run)
    {
        seconds.push_back(run.result.seconds);
        cpu.push_back(run.result.cpu);
        peakKb = std::max(peakKb, run.peakKb);
        last = run.result;
    }
};

// Runs the things in turn, round after round (A, B, A, B, ...), each in a child of its own.
std::vector<Series> interleaved(const std::vector<std::function<Result()>> &things)
{
    std::vector<Series> series(things.size());
    for (int round = 0; round < kRounds; ++round)
        for (size_t k = 0; k < things.size(); ++k)
            series[k].add(inChild(things[k]));
    return series;
}

void printCounts(const char *who, const Result &r)
{
    std::printf("  %-15s %ld objects, %ld vertices, %ld normals, %ld texture coordinates, %ld faces\n",
                who, r.objects, r.vertices, r.normals, r.texcoords, r.faces);
}

// A fan of n triangles around the vertex 1, with normals in the file or without, as OBJ text.
// The rim is flat, or waves up and down so that the faces around the middle turn through more
// than the smoothing angle and most corners there get normals of their own.
std::string fanText(int n, bool wavy, bool withNormals)
{
    std::string text = "o leque\nv 0 0 0\n";
    char line[96];
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265358979 * i / n;
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", std::cos(a), std::sin(a),
                      wavy ? 0.6 * std::sin(7 * a) : 0.0);
        text += line;
    }
    if (withNormals)
        text += "vn 0 0 1\n";
    for (int i = 0; i < n; ++i) {
        const int b = 2 + i, c = 2 + (i + 1) % n;
        if (withNormals)
            std::snprintf(line, sizeof line, "f 1//1 %d//1 %d//1\n", b, c);
        else
            std::snprintf(line, sizeof line, "f 1 %d %d\n", b, c);
        text += line;
    }
    return text;
}

// faces triangles with corners drawn at random among pool vertices scattered in a cube: with a
// small pool, thousands of faces around every vertex with normals pointing every way.
std::string randomFacesText(int faces, int pool)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> place(-1, 1);
    std::uniform_int_distribution<int> pick(1, pool);
    std::string text = "o acaso\n";
    char line[96];
    for (int v = 0; v < pool; ++v) {
        std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", place(random), place(random),
                      place(random));
        text += line;
    }
    for (int f = 0; f < faces; ++f) {
        const int a = pick(random), b = pick(random), c = pick(random);
        std::snprintf(line, sizeof line, "f %d %d %d\n", a, b, c);
        text += line;
    }
    return text;
}

// The tolerant reading of text in memory (no files, no report), timed; the counts of what it
// read, normals being the computed ones.
Result readTolerantly(const std::string &text)
{
    return timed([&](Result &r) {
        setReportStream(nullptr);
        const Loaders none{[](const std::string &, const std::string &, bool) {},
                           [](const std::string &, bool) -> TEX * { return nullptr; }};
        OBJ *model = readObjectTolerant(text.data(), text.size(), "gerado.obj", false, none);
        if (!model)
            return false;
        for (const MESH *mesh : model->meshes) {
            r.vertices += long(mesh->vertices.size());
            r.normals += long(mesh->normals.size());
            r.faces += long(mesh->faces.size());
        }
        return true;
    });
}

// computeNormals alone on the mesh the text reads as, timed (the reading is not).
Result normalsOnly(const std::string &text)
{
    setReportStream(nullptr);
    const Loaders none{[](const std::string &, const std::string &, bool) {},
                       [](const std::string &, bool) -> TEX * { return nullptr; }};
    OBJ *model = readObject(text.data(), text.size(), "gerado.obj", false, none);
    if (!model)
        std::exit(2);
    MESH *mesh = model->meshes.at(0);
    return timed([&](Result &r) {
        r.faces = long(computeNormals(mesh));
        r.normals = long(mesh->normals.size());
        return true;
    });
}

} // namespace

// The generated model as a glb, read by CarregaObjeto and by tinygltf's LoadBinaryFromFile in
// turn; prints the ratio of the medians last.
int compareGlb()
{
    const std::string glb = (std::filesystem::temp_directory_path() / "fortress_bench_obj.glb").string();
    prepareGeneratedGlb(glb, generatedGlb());
    const std::vector<Series> loads = interleaved(
        {[&] { return loadOurs(glb); }, [&] { return loadTinyGltf(glb); }});
    const Series &ours = loads[0], &tiny = loads[1];
    std::printf("the same model as glb (%s):\n", glb.c_str());
    printCounts("CarregaObjeto:", ours.last);
    printCounts("tinygltf:", tiny.last);
    if (ours.last.vertices != tiny.last.vertices || ours.last.faces != tiny.last.faces) {
        std::printf("the two readers loaded different models: no glb ratio\n");
        return 1;
    }
    std::printf("CarregaObjeto:  %.3f s wall, %.3f s process time (medians of %d), peak memory "
                "%.0f MB\n",
                median(ours.seconds), median(ours.cpu), kRounds, ours.peakKb / 1024.0);
    std::printf("tinygltf:       %.3f s wall, %.3f s process time (medians of %d), peak memory "
                "%.0f MB\n",
                median(tiny.seconds), median(tiny.cpu), kRounds, tiny.peakKb / 1024.0);
    std::printf("goal: glb read ratio at most 1.3\n");
    std::printf("glb read ratio %.3f\n", median(ours.seconds) / median(tiny.seconds));
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::string(argv[1]) == "--glb")
        return compareGlb();
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else {
        path = (std::filesystem::temp_directory_path() / "fortress_bench_obj.obj").string();
        prepareGenerated(path);
    }
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("model: %s, %.0f MB\n", path.c_str(), info.st_size / 1e6);

    const std::vector<Series> loads = interleaved(
        {[&] { return loadOurs(path); }, [&] { return loadTiny(path); }});
    const Series &ours = loads[0], &tiny = loads[1];
    std::printf("loaded (counts of the last round):\n");
    printCounts("CarregaObjeto:", ours.last);
    printCounts("tinyobjloader:", tiny.last);
    if (ours.last.vertices != tiny.last.vertices || ours.last.normals != tiny.last.normals ||
        ours.last.texcoords != tiny.last.texcoords || ours.last.faces != tiny.last.faces) {
        std::printf("the two readers loaded different models: no ratio\n");
        return 1;
    }
    std::printf("CarregaObjeto:  %.3f s wall, %.3f s process time (medians of %d), peak memory "
                "%.0f MB\n",
                median(ours.seconds), median(ours.cpu), kRounds, ours.peakKb / 1024.0);
    std::printf("tinyobjloader:  %.3f s wall, %.3f s process time (medians of %d), peak memory "
                "%.0f MB\n",
                median(tiny.seconds), median(tiny.cpu), kRounds, tiny.peakKb / 1024.0);
    // What the model's own types need, whatever the reader does: every face with its three
    // index lists of three ints (one list each for a face without texture or normal numbers
    // would do, but the counts say only how many), every position, normal and coordinate.
    int *list = new int[3];
    const size_t listBytes = malloc_usable_size(list);
    delete[] list;
    const double floorBytes =
        double(ours.last.faces) * (sizeof(FACE) + 3.0 * listBytes) +
        double(ours.last.vertices + ours.last.normals) * sizeof(VERT) +
        double(ours.last.texcoords) * sizeof(TEXCOORD);
    std::printf("data model floor: %.0f MB (FACE %zu B + 3 index lists of %zu B usable, VERT %zu B, "
                "TEXCOORD %zu B)\n",
                floorBytes / (1024.0 * 1024.0), sizeof(FACE), listBytes, sizeof(VERT),
                sizeof(TEXCOORD));

    // Normals for faces that name none (the tolerant reading computes them).
    const int fanTriangles = 80000;
    const std::string flatFan = fanText(fanTriangles, false, false),
                      wavyFan = fanText(fanTriangles, true, false),
                      fanWithNormals = fanText(fanTriangles, false, true);
    const int randomFaces = 1000000;
    const int pools[] = {200, 2000, 500000};
    std::vector<std::string> randomTexts;
    for (int pool : pools)
        randomTexts.push_back(randomFacesText(randomFaces, pool));
    std::vector<std::function<Result()>> things = {
        [&] { return normalsOnly(flatFan); },        [&] { return normalsOnly(wavyFan); },
        [&] { return readTolerantly(flatFan); },     [&] { return readTolerantly(wavyFan); },
        [&] { return readTolerantly(fanWithNormals); },
    };
    for (const std::string &text : randomTexts)
        things.push_back([&] { return readTolerantly(text); });
    const std::vector<Series> normals = interleaved(things);
    const double flatMs = median(normals[0].seconds) * 1e3, wavyMs = median(normals[1].seconds) * 1e3;
    std::printf("fan of %d triangles around one vertex, computeNormals alone, once in a fresh "
                "process: flat %.1f ms (process time %.1f ms, %ld normals), wavy %.1f ms (%.1f ms, "
                "%ld normals)\n",
                fanTriangles, flatMs, median(normals[0].cpu) * 1e3, normals[0].last.normals, wavyMs,
                median(normals[1].cpu) * 1e3, normals[1].last.normals);
    std::printf("the same fan read tolerantly: flat %.1f ms, wavy %.1f ms; flat with its normals in "
                "the file %.1f ms\n",
                median(normals[2].seconds) * 1e3, median(normals[3].seconds) * 1e3,
                median(normals[4].seconds) * 1e3);
    double worstPerMillion = 0;
    for (size_t k = 0; k < randomTexts.size(); ++k) {
        const Series &s = normals[5 + k];
        const double perMillion = median(s.seconds) / (s.last.faces / 1e6);
        worstPerMillion = std::max(worstPerMillion, perMillion);
        std::printf("%ld random faces on %ld vertices read tolerantly: %.2f s wall, %.2f s process "
                    "time, %ld normals computed\n",
                    s.last.faces, s.last.vertices, median(s.seconds), median(s.cpu),
                    s.last.normals);
    }
    std::printf("(each the median of %d rounds, taken in turn)\n", kRounds);

    std::printf("goal: ratio at most 0.35 (stretch 0.25), memory ratio at most 1.5, fan normals at "
                "most 50 ms, a few seconds per million faces\n");
    std::printf("fan normals ms %.1f\n", flatMs);
    std::printf("random faces s per million %.2f\n", worstPerMillion);
    std::printf("memory ratio %.3f\n", double(ours.peakKb) / tiny.peakKb);
    std::printf("cpu ratio %.3f\n", median(ours.cpu) / median(tiny.cpu));
    std::printf("ratio %.3f\n", median(ours.seconds) / median(tiny.seconds));
    return compareGlb();
}
