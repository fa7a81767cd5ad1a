// glTF 2.0 reading: tinygltf parses the JSON and the glb container; this file checks every
// index, accessor and buffer view against what it points into before reading a byte, walks the
// scene's nodes with their transforms, and fills meshes, faces and materials as the OBJ reader
// does.
#include "model/gltf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/gl.h"
#include "common/outside_file.h"
#include "model/gltf_accessors.h"
#include "model/gltf_document.h"
#include "model/gltf_files.h"
#include "model/gltf_nodes.h"
#include "model/gltf_tinygltf.h"
#include "model/png.h"
#include "model/jpeg.h"
#include "model/texture_upload.h"
#include "model/textures.h"

namespace {

using namespace gltfreading;

// The slash is kept, so a name can be appended as it stands: "models/car.gltf" gives "models/". A
// path without a slash gives an empty string, which leaves appended names relative to the working
// directory.
std::string directoryOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// One line: tinygltf ends its messages with line breaks.
std::string oneLine(std::string text)
{
    // The end is trimmed before the breaks inside are replaced, or a final line break would turn
    // into a trailing ';'. "a\nb\n" comes out as "a;b".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    std::replace(text.begin(), text.end(), '\n', ';');
    std::replace(text.begin(), text.end(), '\r', ' ');
    return text;
}

// tinygltf hands every image's bytes here (from a data URI, a file or a buffer view); they are
// kept for the library's decoders, except a buffer view's, which the decoder reads in place:
// many images may show one view. tinygltf has not checked that the view lies inside its buffer:
// that is checked here, on the model being filled, before a byte is read.
bool keepImageBytes(tg::Image *image, const int, std::string *err, std::string *,
                    int, int, const unsigned char *bytes, int size, void *user)
{
    // The user pointer is the model that parse() gives to SetImageLoader, the same one the load
    // call fills, so the views and buffers looked up here belong to this document.
    if (image->bufferView >= 0) {
        const tg::Model &model = *static_cast<const tg::Model *>(user);
        const tg::BufferView &view = model.bufferViews[size_t(image->bufferView)];
        const size_t length = model.buffers[size_t(view.buffer)].data.size();
        // The length is compared with what remains after the offset instead of adding the two,
        // since a sum of two huge values could wrap round and pass. With a buffer of 100 bytes,
        // offset 90 and length 20, 20 > 10 refuses the view.
        if (view.byteOffset > length || view.byteLength > length - view.byteOffset) {
            if (err)
                *err += "image buffer view " + std::to_string(image->bufferView) +
                        " lies past the end of its buffer\n";
            return false;
        }
        return true;
    }
    if (size < 0)
        return false;
    // These are still the encoded PNG or JPEG bytes, not pixels, although the field normally holds
    // decoded ones. textureOfImage() decodes them when a material first asks for the image.
    image->image.assign(bytes, bytes + size);
    return true;
}

// Extensions read here: KHR_materials_pbrSpecularGlossiness (its diffuse colour and texture).
const std::set<std::string> kExtensionsRead = {"KHR_materials_pbrSpecularGlossiness"};

// Where a primitive's vertices, normals and texture coordinates start in its mesh, and which
// of the last two it has.
struct FaceBases {
    // A primitive's indices count from 0 within its own accessors, while a MESH gathers the
    // vertices of several primitives in one vector. Adding the base joins the two: after a first
    // primitive of 24 vertices, index 5 of the second becomes 29.
    size_t vertex = 0, normal = 0, texcoord = 0;
    bool hasNormals = false, hasTexcoords = false;
};

// Reads one document, once: read() runs the steps in order and each relies on the checks of those
// before it. Anything unacceptable leaves through refuse(), which throws a Refusal that readGltf()
// turns into its reason, so the methods return no error codes.
class GltfReader {
public:
    GltfReader(const std::string &path, bool mipmaps, TextureLoader textures, bool tolerant,
               const ReadLimits &limits)
        : path_(path), mipmaps_(mipmaps), textures_(textures), tolerant_(tolerant),
          limits_(limits), pixelsLeft_(limits.maxImagePixels), model_(new OBJ)
    {
        files_.folder = limits.folder;
        files_.limit = limits.maxFileBytes;
    }
    // After a successful read model_ is null, since the model then belongs to gObjects. After a
    // refusal it still holds the partly filled model, which is released here.
    ~GltfReader() { LiberaObjeto(model_); }

    OBJ *read(const char *data, size_t size);

private:
    // A node that carries a mesh, with its own transform already multiplied by those of all its
    // ancestors. placedMeshes() also uses it for nodes still waiting to be visited.
    struct Placed {
        int node;
        Matrix transform;
    };

    void parse(const char *data, size_t size);
    void checkHeldBytes();
    void checkExtensions();
    std::vector<Placed> placedMeshes();
    void checkLimits(const std::vector<Placed> &placed);
    void readMesh(const Placed &placed);
    void readPrimitive(const tg::Primitive &primitive, const Matrix &transform, MESH &mesh);
    void addPositions(const Elements &positions, const Matrix &t, MESH &mesh);
    void addNormals(const Elements &normals, const NormalMatrix &nm, MESH &mesh);
    void addTexcoords(const Elements &texcoords, MESH &mesh);
    void addFaces(const tg::Primitive &primitive, const std::vector<std::uint32_t> &corners,
                  const FaceBases &bases, bool mirrors, MESH &mesh);
    Elements elements(int accessor, const char *what, int type,
                      std::initializer_list<int> componentTypes) const
    {
        return elementsOf(gltf_, accessor, what, type, componentTypes);
    }
    std::vector<std::uint32_t> indices(const tg::Primitive &primitive, size_t vertexCount);
    int material(int index);
    int texture(int index);
    TEX *textureOfImage(int image);
    bool withinPixels(int index, const std::string &name, const unsigned char *bytes,
                      size_t size);
    void warn(const std::string &text);

    std::string path_;
    bool mipmaps_;
    TextureLoader textures_;
    bool tolerant_;
    // Held by reference: the limits handed to the constructor must outlive the reader.
    const ReadLimits &limits_;
    FileAccess files_;
    // Shared by all images of the document and lowered after each decoding, so many medium
    // pictures reach the limit just as one huge picture does.
    std::uint64_t pixelsLeft_; // what is left of limits_.maxImagePixels
    OBJ *model_;
    tg::Model gltf_;
    // Filled when a face first needs a material, so materials no primitive uses are not created.
    // Its size is also the count held against limits_.maxMaterials.
    std::map<int, int> materials_; // glTF material -> gMaterials index
    // Null results are stored too: an image that failed is not tried, or warned about, a second
    // time.
    std::map<int, TEX *> images_;  // glTF image -> texture, null when it could not be read
    // Counted while the meshes are read and reported in a single warning at the end of read().
    size_t skippedPrimitives_ = 0;
    // These keep a warning that would apply to many primitives or materials down to one per
    // document.
    bool warnedMorphs_ = false, warnedTexCoord_ = false;
};

// For what is left out while the reading goes on; refuse() is for what ends it.
void GltfReader::warn(const std::string &text)
{
    reportStream() << "Aviso! glTF " << path_ << ": " << text << "\n";
}

// Deeper than any glTF document's own structure with room for the "extras" users nest in it.
const int GLTF_MAX_JSON_DEPTH = 256; // levels of arrays and objects

void GltfReader::parse(const char *data, size_t size)
{
    // tinygltf takes the length as an unsigned int, so a larger size would be cut by the casts
    // below and only part of the file read. The check is repeated further down, because the
    // document passed on may be a rebuilt one of another size.
    if (size > std::numeric_limits<unsigned int>::max())
        refuse("the file is too large");
    if (size > limits_.maxFileBytes)
        refuse("the file is too large (" + std::to_string(size) + " bytes; at most " +
               std::to_string(limits_.maxFileBytes) + " are read)");
    // The document itself counts against the limit, and the files it names share the rest: with a
    // limit of 100 MB, a 30 MB file leaves 70 MB for its buffers and images. The size was checked
    // just above, so the subtraction cannot wrap.
    files_.bytesLeft = limits_.maxFileBytes - size;
    // A .glb is told by its first four bytes, not by the path's extension. In such a file the code
    // reads the version at byte 4, the whole length at 8, the JSON chunk's length at 12 and the
    // JSON text from 20.
    const bool glb = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    size_t jsonSize = size;
    std::uint32_t length = 0;
    if (glb) {
        if (size >= 16)
            std::memcpy(&length, data + 12, 4);
        // The length the file declares is cut to the bytes that are there: a 100-byte file
        // claiming 500 bytes of JSON is scanned for 80. Under 20 bytes there is no JSON text at
        // all, and the explicit 0 keeps size - 20 from wrapping.
        jsonSize = size >= 20 ? std::min<size_t>(length, size - 20) : 0;
    }
    // Done before any JSON is looked at, so a container of another version is refused for its
    // version and not for whatever its contents would fail on.
    if (glb && size >= 8) {
        std::uint32_t version = 0;
        std::memcpy(&version, data + 4, 4);
        if (version != 2)
            refuse("it is binary glTF version " + std::to_string(version) +
                   "; only glTF 2.0 is read");
    }
    const char *json = glb && size >= 20 ? data + 20 : data;
    // This and the count of values below scan the raw text ahead of the parsers, so a document
    // past either limit is refused before anything is built from it.
    if (!nestsWithin(json, jsonSize, GLTF_MAX_JSON_DEPTH))
        refuse("its JSON nests arrays and objects deeper than " +
               std::to_string(GLTF_MAX_JSON_DEPTH) + " levels");
    // Without a count limit the scan is skipped, as its result could not refuse anything.
    if (limits_.maxJsonValues != NO_COUNT_LIMIT &&
        jsonValuesPast(json, jsonSize, limits_.maxJsonValues))
        refuse("its JSON holds more than " + std::to_string(limits_.maxJsonValues) + " values");
    const std::string directory = directoryOf(path_);
    if (glb && !binaryChunkFits(data, size))
        refuse("its binary chunk runs past the end of the file");
    // The document tinygltf reads: the file, or the file with each named file named once. A
    // .glb is made again only when its header's length is its size, or a cut one would pass.
    std::uint32_t declared = 0;
    // Stays 0 for a file too short to hold the field, which then cannot equal the size below.
    if (glb && size >= 12)
        std::memcpy(&declared, data + 8, 4);
    std::string shared;
    // For a .glb the three lengths must agree with the bytes present. If the JSON length was cut
    // above, length and jsonSize differ, and the original bytes go to tinygltf to be judged as
    // they are.
    const bool whole = !glb || (size >= 20 && length == jsonSize && declared == size);
    // For a plain .gltf the text in shared is already the whole document; for a .glb it is only
    // the JSON, which withJsonChunk() puts back into a container with the file's other bytes.
    if (whole && shareFiles(json, jsonSize, glb, directory, tolerant_, files_,
                            [this](const std::string &text) { warn(text); }, shared) &&
        glb)
        shared = withJsonChunk(data, size, jsonSize, std::move(shared));
    // An empty shared means the file is read as it came. Otherwise document points into shared,
    // which therefore has to stay unchanged until the load has returned.
    const char *document = shared.empty() ? data : shared.data();
    const size_t documentSize = shared.empty() ? size : shared.size();
    if (documentSize > std::numeric_limits<unsigned int>::max())
        refuse("the file is too large");
    tg::TinyGLTF loader;
    // The image callback must receive the same model that the load below fills, because it looks
    // up buffer views in it while the loading is still under way.
    loader.SetImageLoader(keepImageBytes, &gltf_);
    // Files the document names are read through files_, which carries the folder and the byte
    // limits set above.
    loader.SetFsCallbacks(fileCallbacks(files_));
    std::string err, warnings;
    const bool ok =
        glb ? loader.LoadBinaryFromMemory(&gltf_, &err, &warnings,
                                          reinterpret_cast<const unsigned char *>(document),
                                          static_cast<unsigned int>(documentSize), directory)
            : loader.LoadASCIIFromString(&gltf_, &err, &warnings, document,
                                         static_cast<unsigned int>(documentSize), directory);
    if (!ok) {
        // tinygltf stops at what it cannot parse, such as a Draco-compressed accessor, before
        // the extensions the file requires are known: those are a better reason.
        const nlohmann::json parsed =
            nlohmann::json::parse(std::string(json, jsonSize), nullptr, false);
        // The parse above runs with exceptions turned off: text that is not JSON gives a discarded
        // value, which is no object, so the code falls through to tinygltf's own message.
        if (parsed.is_object() && parsed.contains("extensionsRequired") &&
            parsed["extensionsRequired"].is_array())
            for (const nlohmann::json &name : parsed["extensionsRequired"])
                if (name.is_string() && !kExtensionsRead.count(name.get<std::string>()))
                    refuse("it requires the extension " + name.get<std::string>() +
                           ", which is not read here");
        refuse(oneLine(err.empty() ? "tinygltf could not read it" : err));
    }
    // Comes straight after the load, when the sizes held are known and nothing has yet been copied
    // out of the model.
    checkHeldBytes();
    // glTF 1.0 parses as JSON but names its parts in another way: nothing of it would show.
    const std::string &version = gltf_.asset.version;
    // Compares the first two characters only: "2.0" and "2.1" pass, while "1.0", a bare "2" and a
    // missing version are refused.
    if (version.compare(0, 2, "2.") != 0)
        refuse("it is glTF version " + (version.empty() ? std::string("unknown") : version) +
               "; only glTF 2.0 is read");
    if (!warnings.empty())
        warn(oneLine(warnings));
}

// What tinygltf holds of buffers and images, each file's bytes once, stays within the files'
// limit: a copy per entry that names a file would pass it.
void GltfReader::checkHeldBytes()
{
    // Images shown from a buffer view add nothing here, since keepImageBytes() leaves their own
    // bytes empty; those bytes are counted once, with the buffer.
    std::uint64_t held = 0;
    for (const tg::Buffer &buffer : gltf_.buffers)
        held += buffer.data.size();
    for (const tg::Image &image : gltf_.images)
        held += image.image.size();
    if (held > limits_.maxFileBytes)
        refuse("its buffers and images hold more than " + std::to_string(limits_.maxFileBytes) +
               " bytes");
}

// An extension the file requires and that is not read here refuses it; one it only uses is left
// out, with a warning.
void GltfReader::checkExtensions()
{
    // Required extensions go first: a refusal then comes without warnings about a model that will
    // not be drawn. tinygltf may have stopped earlier at such a document, which is why parse()
    // looks for them too.
    for (const std::string &name : gltf_.extensionsRequired)
        if (!kExtensionsRead.count(name))
            refuse("it requires the extension " + name + ", which is not read here");
    for (const std::string &name : gltf_.extensionsUsed)
        if (!kExtensionsRead.count(name))
            warn("extension " + name + " is not read: the model is drawn without it");
    if (!gltf_.skins.empty())
        warn("skins are not applied: the meshes are drawn in their bind pose");
    if (!gltf_.animations.empty())
        warn("animations are not played: the model is drawn at rest");
}

// Every node with a mesh that the scene reaches, with its transform in the model. Walked with a
// stack of its own: a chain of many nodes cannot exhaust the thread's stack.
std::vector<GltfReader::Placed> GltfReader::placedMeshes()
{
    const int nodeCount = static_cast<int>(gltf_.nodes.size());
    std::vector<int> roots;
    // The document's default scene if it names one, else the first scene, else -1 for a document
    // without scenes, where the parentless nodes stand in as roots.
    const int scene = gltf_.defaultScene >= 0 ? gltf_.defaultScene : gltf_.scenes.empty() ? -1 : 0;
    if (scene >= static_cast<int>(gltf_.scenes.size()))
        refuse("the default scene " + std::to_string(scene) + " does not exist");
    if (scene >= 0) {
        roots = gltf_.scenes[size_t(scene)].nodes;
    } else {
        // Marks every node that some other names as a child; the unmarked ones are roots. Child
        // numbers out of range are skipped here and refused by the walk if it gets to their
        // parent. Nodes that form a closed ring have no root among them, so they are not reached
        // this way.
        std::vector<bool> child(size_t(nodeCount), false);
        for (const tg::Node &node : gltf_.nodes)
            for (int c : node.children)
                if (c >= 0 && c < nodeCount)
                    child[size_t(c)] = true;
        for (int n = 0; n < nodeCount; ++n)
            if (!child[size_t(n)])
                roots.push_back(n);
    }
    // Serves both as the mark of nodes already reached and as the way back up to the root, which
    // tells a cycle from a node with two parents.
    std::vector<int> parent(size_t(nodeCount), -2); // -2 not reached yet, -1 a root
    std::vector<Placed> placed, stack;
    // Checks a node, marks it and puts it on the stack with its finished transform. Since a second
    // arrival is refused, no node is stacked twice and the walk ends after at most nodeCount
    // steps.
    auto reach = [&](int node, int from, const Matrix &above) {
        if (node < 0 || node >= nodeCount)
            refuse("node " + std::to_string(node) + " does not exist");
        if (parent[size_t(node)] != -2) {
            // Climbs from the parent towards the root looking for the node itself. With 0 holding
            // 1, 1 holding 2 and 2 naming 0 again, the climb from 2 passes 1 and meets 0: a cycle.
            // If the climb ends without meeting it, the node has two parents or is listed twice as
            // a root.
            for (int up = from; up >= 0; up = parent[size_t(up)])
                if (up == node)
                    refuse("node " + std::to_string(node) + " is inside itself");
            refuse("node " + std::to_string(node) + " is reached twice");
        }
        // Marked when stacked and not when taken off: a node named twice in one list of children
        // is caught at its second mention, while the first still waits.
        parent[size_t(node)] = from;
        // The parent's transform stands on the left, so a point goes through the node's own
        // transform first and then through those above it.
        stack.push_back({node, multiply(above, localMatrix(gltf_.nodes[size_t(node)], node))});
    };
    // Pushed in reverse because a stack gives back the last one first: roots 3 and 5 are pushed as
    // 5, 3 and visited as 3, 5. The children below are treated alike, so the model's meshes follow
    // the document's order.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        reach(*it, -1, Matrix());
    while (!stack.empty()) {
        // A copy, not a reference: the entry is removed at once, and reach() pushes onto the same
        // vector while here.transform is still in use.
        const Placed here = stack.back();
        stack.pop_back();
        const tg::Node &node = gltf_.nodes[size_t(here.node)];
        // A mesh of -1 means the node has none; other negative numbers are refused here. Whether a
        // number from 0 up names an existing mesh is checked by checkLimits().
        if (node.mesh >= 0)
            placed.push_back(here);
        else if (node.mesh < -1)
            refuse("node " + std::to_string(here.node) + " names mesh " +
                   std::to_string(node.mesh));
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            reach(*it, here.node, here.transform);
    }
    return placed;
}

// The primitive's corners in order: its indices, or 0, 1, 2, ... without them. Every index
// names one of the primitive's vertexCount vertices.
std::vector<std::uint32_t> GltfReader::indices(const tg::Primitive &primitive, size_t vertexCount)
{
    std::vector<std::uint32_t> out;
    // Without an index accessor the vertices are taken in the order they are stored, so corner i
    // is vertex i.
    if (primitive.indices < 0) {
        out.resize(vertexCount);
        for (size_t i = 0; i < vertexCount; ++i)
            out[i] = static_cast<std::uint32_t>(i);
        return out;
    }
    const Elements e = elements(primitive.indices, "index", TINYGLTF_TYPE_SCALAR,
                                {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                                 TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT});
    out.resize(e.count);
    for (size_t i = 0; i < e.count; ++i) {
        std::uint32_t v = 0;
        // An accessor may have no bytes behind it, and its values then count as zeros: every
        // corner names vertex 0. This still has to pass the range check below, which fails when
        // the primitive has no vertices.
        if (e.base) {
            const unsigned char *p = e.base + i * e.stride;
            if (e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                v = p[0];
            } else if (e.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                std::uint16_t s;
                // Copied with memcpy instead of read through a cast pointer, because nothing here
                // promises that the address is aligned for the type.
                std::memcpy(&s, p, 2);
                v = s;
            } else {
                std::memcpy(&v, p, 4);
            }
        }
        // The one check of the vertex numbers. addFaces() adds the bases to them and uses the sums
        // as indices without looking again.
        if (v >= vertexCount)
            refuse("index " + std::to_string(v) + " names a vertex that does not exist (the "
                   "primitive has " + std::to_string(vertexCount) + ")");
        out[i] = v;
    }
    return out;
}

// False for points, lines and unknown modes alike; readPrimitive() then tells the unknown ones
// apart and refuses them.
bool drawsTriangles(int mode)
{
    return mode == TINYGLTF_MODE_TRIANGLES || mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
           mode == TINYGLTF_MODE_TRIANGLE_FAN;
}

size_t triangleCount(int mode, size_t corners)
{
    // Corners left over after the last full triangle are dropped: 7 corners make 2 separate
    // triangles, but 5 in a strip or fan. The test for 3 below keeps corners - 2 from wrapping for
    // 0 or 1 corner.
    if (mode == TINYGLTF_MODE_TRIANGLES)
        return corners / 3;
    return corners >= 3 ? corners - 2 : 0;
}

// Counted from the accessors' sizes before anything is allocated for them.
void GltfReader::checkLimits(const std::vector<Placed> &placed)
{
    // The reader's own maximum and the caller's limit both hold, the smaller one deciding. Faces
    // are bounded by the corner limit as well, at three corners each: a limit of 300 corners
    // allows 100 faces.
    const size_t maxVertices = std::min(GLTF_MAX_VERTICES, limits_.maxVertices);
    const size_t maxFaces = std::min({GLTF_MAX_FACES, limits_.maxFaces, limits_.maxCorners / 3});
    if (placed.size() > limits_.maxMeshes)
        refuse("the scene places more than " + std::to_string(limits_.maxMeshes) + " meshes");
    size_t vertices = 0, faces = 0;
    // A mesh that several nodes place is counted once per placement, since readMesh() makes a
    // separate copy of its vertices and faces for each node.
    for (const Placed &p : placed) {
        const int meshIndex = gltf_.nodes[size_t(p.node)].mesh;
        if (size_t(meshIndex) >= gltf_.meshes.size())
            refuse("node " + std::to_string(p.node) + " names mesh " + std::to_string(meshIndex) +
                   ", which does not exist");
        for (const tg::Primitive &primitive : gltf_.meshes[size_t(meshIndex)].primitives) {
            // Skips the same primitives that readPrimitive() leaves out, here and for a missing
            // POSITION, so the counts match what will really be stored.
            if (!drawsTriangles(primitive.mode))
                continue;
            const auto position = primitive.attributes.find("POSITION");
            if (position == primitive.attributes.end())
                continue;
            const int accessorCount = static_cast<int>(gltf_.accessors.size());
            if (position->second < 0 || position->second >= accessorCount)
                refuse("position accessor " + std::to_string(position->second) +
                       " does not exist");
            const size_t n = gltf_.accessors[size_t(position->second)].count;
            size_t corners = n;
            if (primitive.indices >= 0) {
                if (primitive.indices >= accessorCount)
                    refuse("index accessor " + std::to_string(primitive.indices) +
                           " does not exist");
                corners = gltf_.accessors[size_t(primitive.indices)].count;
            }
            // The count comes from the file and may be enormous. Cut to one past the maximum, it
            // is still enough to be refused, and the sum cannot overflow, because the total before
            // it was at most the maximum.
            vertices += std::min(n, maxVertices + 1);
            faces += std::min(triangleCount(primitive.mode, corners), maxFaces + 1);
            if (vertices > maxVertices)
                refuse("the scene holds more than " + std::to_string(maxVertices) + " vertices");
            if (faces > maxFaces)
                refuse("the scene holds more than " + std::to_string(maxFaces) + " faces");
        }
    }
}

// Needs checkLimits() to have run: the node's mesh number is used as an index here without another
// check.
void GltfReader::readMesh(const Placed &placed)
{
    const tg::Node &node = gltf_.nodes[size_t(placed.node)];
    const tg::Mesh &mesh = gltf_.meshes[size_t(node.mesh)];
    model_->meshes.push_back(nullptr); // first, so that the mesh is never lost
    model_->meshes.back() = new MESH;
    MESH &out = *model_->meshes.back();
    // The node's name comes before the mesh's, so that two nodes placing one mesh can be told
    // apart; without either name the node's number is used.
    out.name = !node.name.empty() ? node.name
             : !mesh.name.empty() ? mesh.name
                                  : "node " + std::to_string(placed.node);
    for (const tg::Primitive &primitive : mesh.primitives)
        readPrimitive(primitive, placed.transform, out);
    reportStream() << "Novo modelo: " << out.name << "\n"
                << "Vertices: " << out.vertices.size() << "\n"
                << "Faces:    " << out.faces.size() << "\n"
                << "Normais:  " << out.normals.size() << "\n"
                << "Texcoords:" << out.texcoords.size() << "\n";
}

// NaN fails every comparison and an infinity exceeds the limit, so this one test also refuses
// numbers that are not finite.
bool inRange(float c)
{
    return std::fabs(c) <= GLTF_MAX_COORDINATE;
}

// Appends one primitive to the mesh. The accessors are resolved, their counts compared and the
// indices checked before the first element is added, so the bases noted in between fit everything
// added after them.
void GltfReader::readPrimitive(const tg::Primitive &primitive, const Matrix &t, MESH &mesh)
{
    if (!drawsTriangles(primitive.mode)) {
        // Points and lines are valid glTF and are only counted; a mode number outside the known
        // range means the document is wrong, which refuses it.
        if (primitive.mode < 0 || primitive.mode > TINYGLTF_MODE_TRIANGLE_FAN)
            refuse("a primitive has mode " + std::to_string(primitive.mode) +
                   ", which does not exist");
        ++skippedPrimitives_;
        return;
    }
    if (!primitive.targets.empty() && !warnedMorphs_) {
        warnedMorphs_ = true;
        warn("morph targets are not applied: the meshes are drawn without them");
    }
    // Gives the accessor's number, or -1 when the attribute is absent.
    const auto attribute = [&primitive](const char *name) {
        const auto found = primitive.attributes.find(name);
        return found == primitive.attributes.end() ? -1 : found->second;
    };
    const int positionAccessor = attribute("POSITION");
    // checkLimits() has refused a POSITION that is named with a negative number, so here a
    // negative value means there is none.
    if (positionAccessor < 0)
        return; // nothing to place: the primitive is left out, as glTF allows
    const Elements positions =
        elements(positionAccessor, "position", TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT});
    const size_t n = positions.count;
    Elements normals, texcoords;
    const int normalAccessor = attribute("NORMAL"), texcoordAccessor = attribute("TEXCOORD_0");
    // A file could name NORMAL with the number -1, which the lambda cannot tell from an absent
    // one. The count() sends such a number to elements() instead of letting it pass as absent;
    // texture coordinates are handled in the same way.
    if (normalAccessor >= 0 || primitive.attributes.count("NORMAL"))
        normals = elements(normalAccessor, "normal", TINYGLTF_TYPE_VEC3,
                           {TINYGLTF_COMPONENT_TYPE_FLOAT});
    if (texcoordAccessor >= 0 || primitive.attributes.count("TEXCOORD_0"))
        texcoords = elements(texcoordAccessor, "texture coordinate", TINYGLTF_TYPE_VEC2,
                             {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                              TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT});
    // An accessor with no elements still counts as given, so a primitive with positions and an
    // empty normal accessor is refused below instead of quietly getting flat normals.
    const bool hasNormals = normals.count > 0 || normalAccessor >= 0;
    const bool hasTexcoords = texcoords.count > 0 || texcoordAccessor >= 0;
    // One index picks the position, the normal and the texture coordinate of a corner together.
    // Equal counts let the single range check in indices() cover all three.
    if ((hasNormals && normals.count != n) || (hasTexcoords && texcoords.count != n))
        refuse("a primitive's attributes differ in count (" + std::to_string(n) + " positions)");
    if (hasTexcoords && texcoords.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT &&
        !texcoords.normalized)
        refuse("texture coordinate accessor " + std::to_string(texcoordAccessor) +
               " holds integers that are not normalized");

    const std::vector<std::uint32_t> corners = indices(primitive, n);
    FaceBases bases;
    // Taken before the add calls below, which make these vectors grow: afterwards the sizes would
    // point past this primitive's data.
    bases.vertex = mesh.vertices.size();
    bases.normal = mesh.normals.size();
    bases.texcoord = mesh.texcoords.size();
    bases.hasNormals = hasNormals;
    bases.hasTexcoords = hasTexcoords;
    const NormalMatrix nm = normalMatrixOf(t);
    // Positions go in before faces, because addFaces() computes flat normals from the placed
    // vertices in the mesh.
    addPositions(positions, t, mesh);
    if (hasNormals)
        addNormals(normals, nm, mesh);
    if (hasTexcoords)
        addTexcoords(texcoords, mesh);
    addFaces(primitive, corners, bases, nm.mirrors, mesh);
}

// The primitive's positions, placed by its node's transform.
void GltfReader::addPositions(const Elements &positions, const Matrix &t, MESH &mesh)
{
    const size_t n = positions.count;
    mesh.vertices.reserve(mesh.vertices.size() + n);
    for (size_t i = 0; i < n; ++i) {
        double p[3] = {0, 0, 0};
        // An accessor without bytes leaves p at the origin, so its vertices all land where the
        // transform moves the origin.
        if (positions.base)
            for (int k = 0; k < 3; ++k) {
                p[k] = component(positions.base + i * positions.stride + 4 * k,
                                 TINYGLTF_COMPONENT_TYPE_FLOAT, false);
                if (!std::isfinite(p[k]))
                    refuse("position " + std::to_string(i) + " is not a finite number");
            }
        VERT v;
        // Lets the loop below write x, y and z by row number.
        float *c[3] = {&v.x, &v.y, &v.z};
        for (int row = 0; row < 3; ++row) {
            // The matrix is stored column after column, the translation in elements 12 to 14. With
            // a scale of 2 in m[0] and 5 in m[12], x = 3 becomes 2 * 3 + 5 = 11.
            const double world = t.m[row] * p[0] + t.m[4 + row] * p[1] + t.m[8 + row] * p[2] +
                                 t.m[12 + row];
            // Written as a negated "within" test so that NaN, for which the comparison is false,
            // is refused too. It is made in double, before the value is narrowed to float.
            if (!(std::fabs(world) <= GLTF_MAX_COORDINATE))
                refuse("coordinate beyond the limit of 1e9 (" + std::to_string(world) +
                       ") at position " + std::to_string(i));
            *c[row] = static_cast<float>(world);
        }
        mesh.vertices.push_back(v);
    }
}

// The primitive's normals, turned by the node's transform and made unit length again.
void GltfReader::addNormals(const Elements &normals, const NormalMatrix &nm, MESH &mesh)
{
    const size_t n = normals.count;
    mesh.normals.reserve(mesh.normals.size() + n);
    for (size_t i = 0; i < n; ++i) {
        double q[3] = {0, 0, 0};
        if (normals.base)
            for (int k = 0; k < 3; ++k)
                q[k] = component(normals.base + i * normals.stride + 4 * k,
                                 TINYGLTF_COMPONENT_TYPE_FLOAT, false);
        double w[3];
        // This matrix is stored row after row, unlike the node transform used for positions: its
        // rows are n[0..2], n[3..5] and n[6..8].
        for (int row = 0; row < 3; ++row)
            w[row] = nm.n[row * 3] * q[0] + nm.n[row * 3 + 1] * q[1] + nm.n[row * 3 + 2] * q[2];
        const double length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
        // One NaN or infinite component makes the length not finite, so this single test covers
        // all three.
        if (!std::isfinite(length))
            refuse("normal " + std::to_string(i) + " is not a finite number");
        VERT v;
        // A normal of length zero has no direction and is not divided; it keeps the values VERT
        // starts with. Otherwise (0, 3, 4), of length 5, becomes (0, 0.6, 0.8).
        if (length > 0) {
            v.x = static_cast<float>(w[0] / length);
            v.y = static_cast<float>(w[1] / length);
            v.z = static_cast<float>(w[2] / length);
        }
        mesh.normals.push_back(v);
    }
}

// The primitive's first texture coordinates, v turned to run up the image.
void GltfReader::addTexcoords(const Elements &texcoords, MESH &mesh)
{
    const size_t n = texcoords.count;
    mesh.texcoords.reserve(mesh.texcoords.size() + n);
    for (size_t i = 0; i < n; ++i) {
        TEXCOORD tc{0, 0, 0};
        if (texcoords.base) {
            const unsigned char *p = texcoords.base + i * texcoords.stride;
            // The size of one component is the step from u to v: for unsigned shorts v lies 2
            // bytes after u, for floats 4.
            const int bytes = componentBytes(texcoords.componentType);
            tc.u = component(p, texcoords.componentType, texcoords.normalized);
            // glTF's v runs down the image from its top; the library's, as OBJ's, up.
            tc.v = 1.0f - component(p + bytes, texcoords.componentType, texcoords.normalized);
        }
        // Tested after the conversion, on the values that will be stored.
        if (!inRange(tc.u) || !inRange(tc.v))
            refuse("texture coordinate " + std::to_string(i) +
                   " is not finite or lies beyond 1e9");
        mesh.texcoords.push_back(tc);
    }
}

// The primitive's triangles as faces, with flat normals where the file gives none.
void GltfReader::addFaces(const tg::Primitive &primitive, const std::vector<std::uint32_t> &corners,
                          const FaceBases &bases, bool mirrors, MESH &mesh)
{
    // Looked up once per primitive, and made now if this is its first use; -1 leaves the faces
    // without a material.
    const int faceMaterial = primitive.material >= 0 ? material(primitive.material) : -1;
    const size_t triangles = triangleCount(primitive.mode, corners.size());
    const size_t firstFace = mesh.faces.size();
    const size_t flatBase = mesh.normals.size();
    // Faces and flat normals get their full size before any is filled. The two threads below then
    // write to separate elements of vectors that no longer move; growing them inside fill would
    // break that.
    mesh.faces.resize(firstFace + triangles);
    if (!bases.hasNormals)
        mesh.normals.resize(flatBase + triangles);
    // Fills the triangles from "from" up to but not including "to". A triangle's corners depend on
    // its number alone and not on the one before, which is what lets the range be split.
    const auto fill = [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f) {
            std::uint32_t k[3];
            // Triangles take three corners each. In a strip, triangle 0 is corners 0, 1, 2 and
            // triangle 1 is 2, 1, 3. In a fan, every triangle ends at corner 0: 1, 2, 0 and then
            // 2, 3, 0.
            if (primitive.mode == TINYGLTF_MODE_TRIANGLES) {
                k[0] = corners[3 * f], k[1] = corners[3 * f + 1], k[2] = corners[3 * f + 2];
            } else if (primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
                // Every second triangle of a strip turns the other way: swapped, all face alike.
                k[0] = corners[f + (f % 2)], k[1] = corners[f + 1 - (f % 2)], k[2] = corners[f + 2];
            } else {
                k[0] = corners[f + 1], k[1] = corners[f + 2], k[2] = corners[0];
            }
            // A mirroring transform reverses the way round of every triangle. Swapping two corners
            // turns it back, and it is done before the flat normal is computed, which depends on
            // that order.
            if (mirrors)
                std::swap(k[1], k[2]);
            FACE &face = mesh.faces[firstFace + f];
            face.n = 3;
            face.material = faceMaterial;
            // The bases turn the primitive's own vertex numbers into positions in the mesh's
            // shared vectors.
            face.vertexIndex = {int(bases.vertex + k[0]), int(bases.vertex + k[1]),
                                int(bases.vertex + k[2])};
            if (bases.hasTexcoords)
                face.texcoordIndex = {int(bases.texcoord + k[0]), int(bases.texcoord + k[1]),
                                      int(bases.texcoord + k[2])};
            // Normals from the file are already in the mesh and are named corner by corner; the
            // flat normal below is then not needed, and no room was made for one.
            if (bases.hasNormals) {
                face.normalIndex = {int(bases.normal + k[0]), int(bases.normal + k[1]),
                                    int(bases.normal + k[2])};
                continue;
            }
            // glTF asks for flat normals where the file gives none: one per face.
            VERT &normal = mesh.normals[flatBase + f];
            // The vertices have been through the node's transform already, so this normal must not
            // be turned by it again.
            NormalFace(mesh.vertices[size_t(face.vertexIndex[0])],
                       mesh.vertices[size_t(face.vertexIndex[1])],
                       mesh.vertices[size_t(face.vertexIndex[2])], normal);
            // A triangle without area has no direction and may give values that are not numbers;
            // these are replaced so that they do not reach the drawing.
            if (!std::isfinite(normal.x) || !std::isfinite(normal.y) || !std::isfinite(normal.z))
                normal = VERT();
            // All three corners share the face's one normal: with flatBase 40, face 2 of this
            // primitive names normal 42 three times.
            const int index = static_cast<int>(flatBase + f);
            face.normalIndex = {index, index, index};
        }
    };
    // A large primitive's faces are filled on two threads: their small index lists cost more
    // in allocation and first touches of memory than in anything computed.
    const size_t kFacesPerThread = 100000;
    // The second thread starts from 200000 triangles. hardware_concurrency() may return 0 when the
    // number is unknown, and that case stays on one thread as well.
    if (triangles < 2 * kFacesPerThread || std::thread::hardware_concurrency() < 2) {
        fill(0, triangles);
        return;
    }
    // An exception that left the thread's function would end the program, so it is caught there,
    // carried over and thrown again on this thread, where readGltf() can turn it into a reason.
    std::exception_ptr failure;
    std::thread other([&] {
        try {
            fill(triangles / 2, triangles);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        fill(0, triangles / 2);
    } catch (...) {
        // The other thread must be joined before the exception goes on: it still uses this
        // function's variables, and destroying a joinable std::thread ends the program.
        other.join();
        throw;
    }
    // failure may be read only after the join, which guarantees that the other thread has finished
    // writing it.
    other.join();
    if (failure)
        std::rethrow_exception(failure);
}

// Takes component k clamped to 0..1, so 1.7 gives 1. A component that is missing or not finite
// gives the fallback.
float colourComponent(const std::vector<double> &values, size_t k, float otherwise)
{
    if (k >= values.size())
        return otherwise;
    const double v = values[k];
    return std::isfinite(v) ? static_cast<float>(std::min(std::max(v, 0.0), 1.0)) : otherwise;
}

// The library's material for glTF material index, made at its first use.
int GltfReader::material(int index)
{
    // Primitives that share a glTF material share one library material, which also keeps runs of
    // faces with the same number long when drawn.
    const auto known = materials_.find(index);
    if (known != materials_.end())
        return known->second;
    if (size_t(index) >= gltf_.materials.size())
        refuse("material " + std::to_string(index) + " does not exist");
    // Tested with >= because one more is about to be made: with a limit of 10, the eleventh
    // different material is refused.
    if (materials_.size() >= limits_.maxMaterials)
        refuse("the model uses more than " + std::to_string(limits_.maxMaterials) + " materials");
    const tg::Material &m = gltf_.materials[size_t(index)];
    std::vector<double> colour = m.pbrMetallicRoughness.baseColorFactor;
    int textureIndex = m.pbrMetallicRoughness.baseColorTexture.index;
    int texCoord = m.pbrMetallicRoughness.baseColorTexture.texCoord;
    const auto glossiness = m.extensions.find("KHR_materials_pbrSpecularGlossiness");
    // Where the extension is present its values replace the core ones completely. Colour and
    // texture first go back to white and none, so a file that gives only one of them does not mix
    // it with the core material's other.
    if (glossiness != m.extensions.end()) {
        const tg::Value &ext = glossiness->second;
        colour = {1, 1, 1, 1};
        textureIndex = -1;
        if (ext.Has("diffuseFactor") && ext.Get("diffuseFactor").IsArray()) {
            const tg::Value &factor = ext.Get("diffuseFactor");
            // Reads at most four components; one that is missing or not a number keeps its 1.
            for (size_t k = 0; k < 4 && k < factor.ArrayLen(); ++k)
                if (factor.Get(int(k)).IsNumber())
                    colour[k] = factor.Get(int(k)).GetNumberAsDouble();
        }
        if (ext.Has("diffuseTexture") && ext.Get("diffuseTexture").Has("index") &&
            ext.Get("diffuseTexture").Get("index").IsNumber()) {
            textureIndex = ext.Get("diffuseTexture").Get("index").GetNumberAsInt();
            const tg::Value &set = ext.Get("diffuseTexture").Get("texCoord");
            texCoord = set.IsNumber() ? set.GetNumberAsInt() : 0;
        }
    }
    MAT *mat = new MAT;
    // The path in front keeps equally named materials of different files apart in the shared list;
    // an unnamed one becomes, for example, "car.gltf#material 3".
    mat->name = path_ + "#" + (m.name.empty() ? "material " + std::to_string(index) : m.name);
    // The fourth colour component counts only in BLEND mode. A material with alpha 0.5 in another
    // mode is drawn opaque.
    const float alpha = m.alphaMode == "BLEND" ? colourComponent(colour, 3, 1) : 1.0f;
    for (int k = 0; k < 3; ++k)
        mat->diffuse[k] = colourComponent(colour, size_t(k), 1);
    mat->ambient[3] = mat->diffuse[3] = mat->specular[3] = alpha;
    // Registered before its texture is read. texture() may refuse the document, and the material
    // then already has its place in gMaterials.
    gMaterials.push_back(mat);
    const int registered = static_cast<int>(gMaterials.size()) - 1;
    materials_[index] = registered;
    if (textureIndex >= 0) {
        // The texture is still used, with the coordinates of TEXCOORD_0, the only set that
        // readPrimitive() stores.
        if (texCoord != 0 && !warnedTexCoord_) {
            warnedTexCoord_ = true;
            warn("only the first texture coordinates are read: a texture made for others is "
                 "drawn with them");
        }
        mat->texture = texture(textureIndex);
    }
    return registered;
}

// The OpenGL name of glTF texture index, -1 when it cannot be read (tolerant reading).
int GltfReader::texture(int index)
{
    // A texture is only a link to an image; several may name the same one, and textureOfImage()
    // then decodes it once.
    if (size_t(index) >= gltf_.textures.size())
        refuse("texture " + std::to_string(index) + " does not exist");
    const int image = gltf_.textures[size_t(index)].source;
    if (image < 0)
        return -1; // an image only an extension names: drawn without it
    if (size_t(image) >= gltf_.images.size())
        refuse("texture " + std::to_string(index) + " names image " + std::to_string(image) +
               ", which does not exist");
    // A null texture happens in the tolerant reading or when another loader returns null. The
    // material then gets -1, its mark for having none.
    const TEX *t = textureOfImage(image);
    return t ? static_cast<int>(t->id) : -1;
}

// Whether image index (name, its bytes) may be decoded within what is left of the pixels its
// reading may decode: refused when not, or in the tolerant reading left out with a warning.
bool GltfReader::withinPixels(int index, const std::string &name, const unsigned char *bytes,
                              size_t size)
{
    long width = 0, height = 0;
    // The size comes from the picture's own header, before any decoding. A size that cannot be
    // read passes, and the decoder decides on it. The product is taken in 64 bits, after negative
    // sizes are ruled out: 4096 x 4096 takes 16777216 of the pixels left.
    if (limits_.maxImagePixels == NO_SIZE_LIMIT || !pictureSize(bytes, size, width, height) ||
        width < 0 || height < 0 || std::uint64_t(width) * std::uint64_t(height) <= pixelsLeft_)
        return true;
    const std::string pixels = std::to_string(width) + " x " + std::to_string(height);
    if (!tolerant_)
        refuse("image " + std::to_string(index) + " (" + name + ") has " + pixels +
               " pixels, past what the model's limit of " +
               std::to_string(limits_.maxImagePixels) + " pixels leaves");
    reportStream() << "Aviso! Textura " << name << " grande demais (" << pixels
                   << ") para o limite de pixels: o material fica sem textura.\n";
    return false;
}

// The image decoded by the library's decoders, and for the library's loaders uploaded to
// OpenGL and registered; other loaders get its name.
TEX *GltfReader::textureOfImage(int index)
{
    const auto known = images_.find(index);
    if (known != images_.end())
        return known->second;
    const tg::Image &image = gltf_.images[size_t(index)];
    // Images inside the document have no file name, so one is made from the path and the image's
    // number, such as "car.gltf#image 2". Images in files get the document's folder and their URI,
    // the name under which a registered texture is looked up.
    const std::string name = image.uri.empty() || image.uri.compare(0, 5, "data:") == 0
                                 ? path_ + "#image " + std::to_string(index)
                                 : directoryOf(path_) + image.uri;
    // Only for the library's two loaders is the image uploaded here from the bytes already in
    // memory; any other loader is called by name and decides for itself.
    const bool library = textures_ == CarregaTextura || textures_ == loadTextureTolerant;
    TEX *result = nullptr;
    // A texture another model registered under a name outside this one's folder is not its.
    const int registered = library && !liesOutside(limits_, name) ? IndiceTextura(name) : -1;
    // A texture registered before, perhaps by another model, is used again: nothing is decoded and
    // no pixels are charged.
    if (registered >= 0) {
        result = gTextures[size_t(registered)];
    } else {
        const unsigned char *bytes = image.image.data();
        size_t size = image.image.size();
        if (image.bufferView >= 0) {
            // Read in place; keepImageBytes has checked that the view lies inside its buffer.
            const tg::BufferView &view = gltf_.bufferViews[size_t(image.bufferView)];
            bytes = gltf_.buffers[size_t(view.buffer)].data.data() + view.byteOffset;
            size = view.byteLength;
        }
        // Reached with false only in the tolerant reading, since the strict one has thrown. The
        // null is stored so that the image is not measured again.
        if (!withinPixels(index, name, bytes, size)) {
            images_[index] = nullptr;
            return nullptr;
        }
        TEX *decoded = nullptr;
        // An image without bytes is not given to a decoder; decoded stays null and it is treated
        // below as unreadable. Whatever lacks the PNG signature is tried as JPEG.
        if (size > 0)
            decoded = hasPngSignature(bytes, size) ? readPng(bytes, size, name, true)
                                          : readJpeg(bytes, size, name, true);
        // Charged with the size actually decoded. The min stops the count at 0, where a plain
        // subtraction could wrap to a huge allowance.
        if (decoded)
            pixelsLeft_ -= std::min(pixelsLeft_, std::uint64_t(decoded->width) *
                                                     std::uint64_t(decoded->height));
        if (decoded && library) {
            // The pixels are needed up to the upload and released right after it. Needs a current
            // OpenGL context on this thread.
            prepareTexture2D(decoded, mipmaps_);
            upload(GL_TEXTURE_2D, decoded, mipmaps_);
            freePixels(decoded);
            decoded->name = name;
            gTextures.push_back(decoded);
            result = decoded;
        } else if (decoded) {
            // With another loader the decoding served only to find out whether the picture can be
            // read; its pixels are dropped, and the loader's own result, which may be null, is
            // kept.
            delete[] decoded->data;
            delete decoded;
            result = textures_(name, mipmaps_);
        }
        if (!decoded) {
            if (!tolerant_)
                refuse("image " + std::to_string(index) + " (" + name + ") cannot be read");
            reportStream() << "Aviso! Textura " << name
                        << " n\xe3o pode ser carregada: o material fica sem textura.\n";
        }
    }
    images_[index] = result;
    return result;
}

// Parses, then checks, then builds: the limits are tested on the counts of all placed meshes
// before the first one is allocated. Only a model that has passed everything is added to gObjects.
OBJ *GltfReader::read(const char *data, size_t size)
{
    parse(data, size);
    checkExtensions();
    const std::vector<Placed> placed = placedMeshes();
    checkLimits(placed);
    for (const Placed &p : placed)
        readMesh(p);
    if (skippedPrimitives_ > 0)
        warn("primitives of points or lines are not drawn (" +
             std::to_string(skippedPrimitives_) + ")");
    // Also catches a scene that places no mesh at all, or only points and lines, as nothing has
    // then been stored.
    bool any = false;
    for (const MESH *mesh : model_->meshes)
        any = any || !mesh->vertices.empty();
    if (!any)
        refuse("the model has no vertices");
    VERT low, high;
    objectBounds(model_, low, high);
    reportStream() << "Limites: " << low.x << " " << low.y << " " << low.z << " - " << high.x << " "
                << high.y << " " << high.z << "\n";
    model_->hasNormals = true; // every face has them, from the file or made flat
    model_->hasMaterials = !materials_.empty();
    OBJ *model = model_;
    // From here on the destructor has no model to release; gObjects keeps it and the caller gets a
    // plain pointer to it.
    model_ = nullptr;
    gObjects.push_back(model);
    return model;
}

} // namespace

// Judges by content alone. Text counts as glTF when its first character after a byte order mark
// and white space is '{' and the word "asset", in quotes, appears somewhere after it; whether it
// is valid is left to readGltf().
bool isGltf(const char *data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0)
        return true;
    size_t at = 0;
    if (size >= 3 && std::memcmp(data, "\xef\xbb\xbf", 3) == 0)
        at = 3; // a UTF-8 byte order mark
    while (at < size && (data[at] == ' ' || data[at] == '\t' || data[at] == '\r' ||
                         data[at] == '\n'))
        ++at;
    if (at >= size || data[at] != '{')
        return false;
    static const char kAsset[] = "\"asset\"";
    // The 1 taken off leaves out the string's closing zero byte, which the text would not contain.
    return std::search(data + at, data + size, kAsset, kAsset + sizeof kAsset - 1) != data + size;
}

OBJ *readGltf(const char *data, size_t size, const std::string &path, bool mipmaps,
              TextureLoader textures, bool tolerant, std::string &reason)
{
    // The temporary limits live until this call returns, which is as long as the reader inside
    // keeps its reference to them.
    return readGltf(data, size, path, mipmaps, textures, tolerant, ReadLimits(), reason);
}

OBJ *readGltf(const char *data, size_t size, const std::string &path, bool mipmaps,
              TextureLoader textures, bool tolerant, const ReadLimits &limits,
              std::string &reason)
{
    // Cleared first, so that a reason left from an earlier call does not remain after a successful
    // one.
    reason.clear();
    GltfReader reader(path, mipmaps, textures, tolerant, limits);
    try {
        // The specific handlers come before the general one: std::bad_alloc is itself a
        // std::exception and would otherwise be reported as a malformed file.
        return reader.read(data, size);
    } catch (const Refusal &refusal) {
        reason = refusal.reason;
    } catch (const std::bad_alloc &) {
        reason = "there is not enough memory to read it";
    } catch (const std::exception &error) {
        reason = std::string("the file is malformed (") + error.what() + ")";
    }
    // Reached only after one of the handlers; a successful read has returned above. The caller
    // gets null together with the reason.
    reportStream() << "Erro! glTF " << path << " recusado: " << reason << "\n";
    return nullptr;
}
