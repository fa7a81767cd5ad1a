// OBJ reading. The file is split at line breaks into one chunk per core; each chunk is read in
// large blocks and parsed from memory on its own thread, and the statements whose effect depends
// on the whole file before them (objects, materials, textures, errors) then run in file order.
#include "model/obj.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <unistd.h>
#include <utility>
#include <vector>

#include "common/outside_file.h"

#include "model/gltf.h"
#include "model/mtl.h"
#include "model/names.h"
#include "model/normals.h"
#include "model/obj_chunks.h"
#include "model/read_limits.h"
#include "model/textures.h"

namespace {

using namespace objreading;

static_assert(GLTF_MAX_COORDINATE == OBJ_MAX_COORDINATE, "glTF and OBJ keep the same coordinates");

// Why the last reading on this thread gave null; each reading starts by emptying it.
thread_local std::string gRefusalReason;

void refuse(std::string reason) { gRefusalReason = std::move(reason); }

bool isSpaceC(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// atoi of a field that ends at end: strtol's saturation, then the narrowing to int.
int atoiField(const char *p, const char *end)
{
    while (p < end && isSpaceC(*p))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    unsigned long long magnitude = 0;
    bool saturated = false;
    for (; p < end && isDigit(*p); ++p) {
        if (!saturated) {
            magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
            if (magnitude > static_cast<unsigned long long>(LONG_MAX) + 1)
                saturated = true;
        }
    }
    long value;
    if (negative)
        value = saturated || magnitude > static_cast<unsigned long long>(LONG_MAX) + 1
                    ? LONG_MIN
                    : static_cast<long>(0 - magnitude);
    else
        value = saturated || magnitude > static_cast<unsigned long long>(LONG_MAX)
                    ? LONG_MAX
                    : static_cast<long>(magnitude);
    return static_cast<int>(value);
}

// number - 1 - offset, kept inside int: an index out of range stays out of range.
int localIndex(int number, int offset)
{
    long long index = static_cast<long long>(number) - 1 - offset;
    if (index < INT_MIN)
        return INT_MIN;
    if (index > INT_MAX)
        return INT_MAX;
    return static_cast<int>(index);
}

std::string directoryOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void printStatistics(const MESH *mesh)
{
    reportStream() << "Vertices: " << mesh->vertices.size() << "\n"
                   << "Faces:    " << mesh->faces.size() << "\n"
                   << "Normais:  " << mesh->normals.size() << "\n"
                   << "Texcoords:" << mesh->texcoords.size() << "\n";
}

std::string rest(const char *b, const char *e, size_t from)
{
    return static_cast<size_t>(e - b) > from ? std::string(b + from, e) : std::string();
}

// The corners of the face line [b, e), past its keyword: words between blanks or tabs.
size_t cornersOf(const char *b, const char *e)
{
    size_t corners = 0;
    bool inWord = false;
    for (const char *p = b + 2; p < e; ++p) {
        const bool blank = *p == ' ' || *p == '\t';
        corners += !blank && !inWord;
        inWord = !blank;
    }
    return corners;
}

// First pass over a chunk: counts the statements of each part and keeps the statements whose
// effect depends on the rest of the file, stopping at the limit of those (each costs memory
// however short its line).
class Counter {
public:
    Counter(Chunk &chunk, bool tolerant, const ReadLimits &limits)
        : chunk_(chunk), tolerant_(tolerant),
          countCorners_(limits.maxCorners != NO_COUNT_LIMIT), maxEvents_(limits.maxStatements)
    {
    }
    bool line(const char *b, const char *e, long lines)
    {
        const long first = chunk_.lineCount + 1;
        chunk_.lineCount += lines;
        const Statement c = statementOf(b, e, tolerant_);
        Counts &n = chunk_.parts.back().counts;
        if (c != Statement::none && c != Statement::vertex && c != Statement::normal &&
            c != Statement::texcoord && c != Statement::face &&
            chunk_.events.size() >= maxEvents_) {
            chunk_.tooManyStatements = true;
            return false;
        }
        switch (c) {
        case Statement::none:
            break;
        case Statement::vertex:
            ++n.vertices;
            break;
        case Statement::normal:
            ++n.normals;
            break;
        case Statement::texcoord:
            ++n.texcoords;
            break;
        case Statement::face:
            ++n.faces;
            if (countCorners_)
                n.corners += cornersOf(b, e);
            break;
        case Statement::object:
            chunk_.events.push_back({c, first, rest(b, e, 2)});
            chunk_.parts.emplace_back();
            break;
        default:
            chunk_.events.push_back({c, first, rest(b, e, 7)});
            break;
        }
        return true;
    }

private:
    Chunk &chunk_;
    bool tolerant_;
    bool countCorners_;
    size_t maxEvents_;
};

// The word at p (after blanks), cut short for a message.
std::string wordAt(const char *p, const char *e)
{
    while (p < e && isSpaceC(*p))
        ++p;
    const char *end = p;
    while (end < e && !isSpaceC(*end))
        ++end;
    const size_t most = 40;
    return static_cast<size_t>(end - p) <= most ? std::string(p, end)
                                                : std::string(p, most) + "...";
}

// Whether the word at p is one that strtod reads whole as an infinity or not-a-number ("nan",
// "-inf", "infinity", "nan(1)", "1e999"); stream extraction fails on it and would read 0.
bool namesNonFinite(const char *p, const char *e)
{
    while (p < e && isSpaceC(*p))
        ++p;
    const char *end = p;
    while (end < e && !isSpaceC(*end))
        ++end;
    const std::string word(p, end);
    char *stop = nullptr;
    const double value = std::strtod(word.c_str(), &stop);
    return !word.empty() && stop == word.c_str() + word.size() && !std::isfinite(value);
}

// Second pass over a chunk: reads vertices, normals, texture coordinates and faces into the
// lists its parts were given. Stops at the first line the model is refused for: a face that
// names a vertex its mesh lacks, a coordinate that is not finite or too large.
class ChunkReader {
public:
    ChunkReader(Chunk &chunk, const OBJ *model, Progress &progress, size_t k, bool tolerant)
        : chunk_(chunk), model_(model), progress_(progress), k_(k), tolerant_(tolerant)
    {
        enter(0);
    }
    // Also when the reading stops on an error or an exception: the caller's thread waits for it.
    ~ChunkReader() { progress_.chunkRead(k_); }

    bool line(const char *b, const char *e, long lines)
    {
        const long first = line_ + 1;
        line_ += lines;
        switch (statementOf(b, e, tolerant_)) {
        case Statement::object:
            if (part_ == 0)
                progress_.firstPartRead(k_);
            enter(++part_);
            break;
        case Statement::usemtl:
            chunk_.materialMarks.emplace_back(part_, mesh_ ? mesh_->faces.size() : 0);
            break;
        case Statement::vertex: {
            VERT v;
            if (!coordinates(b + 2, e, {&v.x, &v.y, &v.z}, first))
                return false;
            mesh_->vertices.push_back(v);
            break;
        }
        case Statement::normal: {
            VERT n;
            if (!coordinates(b + 3, e, {&n.x, &n.y, &n.z}, first))
                return false;
            mesh_->normals.push_back(n);
            break;
        }
        case Statement::texcoord: {
            TEXCOORD t{0, 0, 0};
            if (!coordinates(b + 3, e, {&t.u, &t.v, &t.w}, first))
                return false;
            mesh_->texcoords.push_back(t);
            break;
        }
        case Statement::face:
            return face(b, e, first);
        default:
            break;
        }
        return true;
    }

private:
    void enter(size_t k)
    {
        part_ = k;
        const Part &t = chunk_.parts[k];
        if (t.mesh < 0)
            mesh_ = nullptr;
        else
            mesh_ = t.own ? model_->meshes[t.mesh] : &chunk_.parts[k].continuation;
    }
    bool face(const char *b, const char *e, long line);
    // Reads the three numbers of a vertex, normal or texture coordinate from [p, e) as stream
    // extraction reads them: missing ones keep their value, text that is no number ends the
    // reading. False, with the line noted as the chunk's error, at a number that is not finite
    // or lies beyond OBJ_MAX_COORDINATE: such a number would reach the drawing and the physics
    // as an infinity or overflow into one (NaN once two meet).
    bool coordinates(const char *p, const char *e, std::array<float *, 3> values, long line)
    {
        for (float *value : values) {
            const char *start = p;
            const bool read = extractFloat(&p, e, value);
            if (!read && namesNonFinite(start, e))
                return refuse(line, LineError::notFinite, wordAt(start, e));
            // Past the largest float the reading gives the largest float and stops.
            if (!(std::fabs(*value) <= OBJ_MAX_COORDINATE))
                return refuse(line, LineError::outOfRange, wordAt(start, e));
            if (!read)
                break;
        }
        return true;
    }
    bool refuse(long line, LineError error, std::string word)
    {
        chunk_.errorLine = line;
        chunk_.error = error;
        chunk_.errorWord = std::move(word);
        return false;
    }
    // A number of the file as an index in the mesh. The tolerant reading takes a negative
    // number as counting back from the last entry read so far in this mesh (-1: the last).
    int index(int number, int offset, long long readSoFar) const
    {
        if (!tolerant_ || number >= 0)
            return localIndex(number, offset);
        const long long position = readSoFar + number;
        return position < INT_MIN ? INT_MIN : static_cast<int>(position);
    }

    Chunk &chunk_;
    const OBJ *model_;
    Progress &progress_;
    size_t k_;
    bool tolerant_;
    size_t part_ = 0;
    MESH *mesh_ = nullptr; // where the lines of the current part go
    long line_ = 0;
    std::vector<int> vi_, ti_, ni_; // the corners' numbers as written in the file
};

bool ChunkReader::face(const char *b, const char *e, long line)
{
    vi_.clear();
    ti_.clear();
    ni_.clear();
    bool hasTexture = false, hasNormal = false;
    const char *p = b + 2;
    while (p < e) {
        // Corners are separated by blanks or tabs; runs of them make no empty corner.
        while (p < e && (*p == ' ' || *p == '\t'))
            ++p;
        if (p == e)
            break;
        // Fields are separated by '/'; each one is read as atoi reads it.
        int numbers[3] = {0, 0, 0};
        int field = 0;
        const char *f = p;
        for (;;) {
            // Most fields are a few plain digits: read them in the same pass that finds the end.
            const char *d = f;
            unsigned value = 0;
            while (d < e && d - f < 9 && isDigit(*d))
                value = value * 10 + static_cast<unsigned>(*d++ - '0');
            const char *fieldEnd = d;
            int number = static_cast<int>(value);
            if (d == f || (d < e && *d != '/' && *d != ' ' && *d != '\t')) {
                while (fieldEnd < e && *fieldEnd != '/' && *fieldEnd != ' ' && *fieldEnd != '\t')
                    ++fieldEnd;
                number = atoiField(f, fieldEnd);
            }
            if (field < 3)
                numbers[field] = number;
            ++field;
            if (fieldEnd == e || *fieldEnd != '/') {
                p = fieldEnd;
                break;
            }
            f = fieldEnd + 1;
        }
        hasTexture = hasTexture || field >= 2;
        hasNormal = hasNormal || field >= 3;
        vi_.push_back(numbers[0]);
        ti_.push_back(numbers[1]);
        ni_.push_back(numbers[2]);
    }
    const size_t n = vi_.size();
    if (n == 0)
        return true; // nothing to draw or cook
    const Part &t = chunk_.parts[part_];
    const long long vertexCount =
        static_cast<long long>(t.verticesBefore + mesh_->vertices.size());
    const long long normalCount = static_cast<long long>(t.normalsBefore + mesh_->normals.size());
    const long long texcoordCount =
        static_cast<long long>(t.texcoordsBefore + mesh_->texcoords.size());
    for (size_t i = 0; i < n; ++i) {
        const int number = vi_[i];
        vi_[i] = index(number, t.vertexOffset, vertexCount);
        if (vi_[i] < 0 || vi_[i] >= vertexCount) {
            chunk_.errorNumber = number;
            return refuse(line, LineError::missingVertex, std::string());
        }
        if (hasNormal)
            ni_[i] = index(ni_[i], t.normalOffset, normalCount);
        if (hasTexture)
            ti_[i] = index(ti_[i], t.texcoordOffset, texcoordCount);
    }
    // Each list is allocated once, at its size.
    mesh_->faces.emplace_back();
    FACE &face = mesh_->faces.back();
    face.n = static_cast<int>(n);
    face.vertexIndex.assign(vi_.begin(), vi_.end());
    if (hasNormal)
        face.normalIndex.assign(ni_.begin(), ni_.end());
    if (hasTexture)
        face.texcoordIndex.assign(ti_.begin(), ti_.end());
    return true;
}

// Large lists are filled once, front to back: huge pages spare most of the page faults, which
// cost more than the parsing on some virtual machines. Only a hint on memory the list owns.
template <typename T>
void reserveOnce(std::vector<T> &list, size_t n)
{
    list.reserve(n);
    const uintptr_t huge = uintptr_t(2) << 20; // bytes in a huge page
    const size_t bytes = n * sizeof(T);
    if (bytes < 4 * huge)
        return;
    const uintptr_t b = (reinterpret_cast<uintptr_t>(list.data()) + huge - 1) & ~(huge - 1);
    const uintptr_t e = (reinterpret_cast<uintptr_t>(list.data()) + bytes) & ~(huge - 1);
    if (e > b)
        madvise(reinterpret_cast<void *>(b), e - b, MADV_HUGEPAGE);
}

template <typename T>
void appendMoved(std::vector<T> &to, std::vector<T> &from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    std::vector<T>().swap(from);
}

// gMaterials by name, as IndiceMaterial and sameMaterialName find them (the first material of a
// name), so that a model of many materials is read in time proportional to its size. Libraries
// add materials while the model is read: the names are brought up to date at each search.
class MaterialNames {
public:
    int find(const std::string &name)
    {
        update();
        const auto found = exact_.find(name);
        return found == exact_.end() ? -1 : found->second;
    }
    int findByWords(const std::string &name)
    {
        update();
        const auto found = words_.find(materialNameKey(name));
        return found == words_.end() ? -1 : found->second;
    }

private:
    void update()
    {
        if (gMaterials.size() < indexed_) { // emptied meanwhile
            exact_.clear();
            words_.clear();
            indexed_ = 0;
        }
        for (; indexed_ < gMaterials.size(); ++indexed_) {
            const int index = static_cast<int>(indexed_);
            exact_.emplace(gMaterials[indexed_]->name, index);
            words_.emplace(materialNameKey(gMaterials[indexed_]->name), index);
        }
    }

    std::unordered_map<std::string, int> exact_, words_;
    size_t indexed_ = 0;
};

// One model being read: the chunks of the file, the meshes they feed and the final report.
class ObjReader {
public:
    // left: what the reading's limits leave for this file and the files it names.
    ObjReader(const std::string &path, bool mipmaps, const Loaders &loaders, bool tolerant,
              const ReadLimits &limits, const ReadLimits &left)
        : directory_(directoryOf(path)), mipmaps_(mipmaps), loaders_(loaders), tolerant_(tolerant),
          limits_(limits), left_(left), model_(new OBJ)
    {
    }
    ~ObjReader() { LiberaObjeto(model_); }

    // The model, or null when it is refused (the message is printed).
    OBJ *read(const Source &source, size_t chunks);

private:
    void split(const Source &source, size_t chunks);
    void layOut();
    void join(size_t k);
    bool runStatements();
    void reportLineError(const Chunk &p);
    bool withinLimits();
    void loadLibrary(const std::string &name);
    void loadTexture(const std::string &name);
    void applyMaterials();
    int unknownMaterial(const std::string &name);
    OBJ *finish(bool endsWithLineBreak);
    int newMesh(std::string name)
    {
        model_->meshes.push_back(nullptr); // first, so that the mesh is never lost
        model_->meshes.back() = new MESH;
        model_->meshes.back()->name = std::move(name);
        return static_cast<int>(model_->meshes.size()) - 1;
    }

    std::string directory_;
    bool mipmaps_;
    Loaders loaders_;
    bool tolerant_;
    const ReadLimits &limits_;
    ReadLimits left_;
    OBJ *model_;
    std::vector<Chunk> chunks_;
    int current_ = -1; // the mesh current at the end of the file
    size_t normalCount_ = 0;
    // Each successful "usemtl": the faces before it in the whole file and its material.
    std::vector<std::pair<size_t, int>> materialChanges_;
    MaterialNames materials_;
    std::unordered_set<std::string> missingMaterials_; // names already warned about
};

void ObjReader::split(const Source &source, size_t chunks)
{
    chunks_.resize(chunks);
    size_t at = 0;
    for (size_t k = 0; k < chunks; ++k) {
        chunks_[k].begin = at;
        if (k + 1 < chunks) {
            // A chunk that starts with an object continues no mesh: its meshes are read in
            // place, not into a second buffer appended afterwards. An object start near the
            // even split is worth a few more bytes in one chunk.
            const size_t target = source.size / chunks * (k + 1);
            const size_t reach = std::min(source.size / chunks / 8, OBJECT_SEARCH_BYTES);
            const size_t object =
                target <= at ? NO_POSITION
                             : objectStartNear(source, target, std::max(at + 1, target - reach),
                                               target + reach);
            at = target <= at ? at : object != NO_POSITION ? object : nextLineStart(source, target - 1);
            // A line the tolerant reading joins to the one before stays in that one's chunk.
            if (tolerant_)
                at = statementStart(source, at);
        } else {
            at = source.size;
        }
        chunks_[k].end = at;
    }
}

// Decides from the counts which mesh each part feeds and where its numbers start, creating the
// meshes in file order and giving each list its final size.
void ObjReader::layOut()
{
    std::vector<Counts> totals;
    std::vector<bool> starts;
    int vertexOffset = 0, normalOffset = 0, texcoordOffset = 0;
    long lineCount = 0;
    for (Chunk &p : chunks_) {
        p.firstLine = lineCount;
        lineCount += p.lineCount;
        size_t event = 0;
        for (size_t k = 0; k < p.parts.size(); ++k) {
            Part &t = p.parts[k];
            if (k > 0) {
                while (p.events[event].statement != Statement::object)
                    ++event;
                Event &o = p.events[event++];
                o.previousMesh = current_;
                if (current_ >= 0) {
                    vertexOffset += static_cast<int>(totals[current_].vertices);
                    normalOffset += static_cast<int>(totals[current_].normals);
                    texcoordOffset += static_cast<int>(totals[current_].texcoords);
                }
                current_ = newMesh(o.text);
                totals.emplace_back();
                starts.push_back(true);
            } else if (current_ < 0 && t.counts.any()) {
                current_ = newMesh("objeto");
                totals.emplace_back();
                starts.push_back(true);
            }
            t.mesh = current_;
            normalCount_ += t.counts.normals;
            if (current_ < 0)
                continue;
            t.own = starts[current_];
            starts[current_] = false;
            t.vertexOffset = vertexOffset;
            t.normalOffset = normalOffset;
            t.texcoordOffset = texcoordOffset;
            t.verticesBefore = totals[current_].vertices;
            t.normalsBefore = totals[current_].normals;
            t.texcoordsBefore = totals[current_].texcoords;
            totals[current_].add(t.counts);
            if (!t.own) {
                MESH &c = t.continuation;
                reserveOnce(c.vertices, t.counts.vertices);
                reserveOnce(c.normals, t.counts.normals);
                reserveOnce(c.texcoords, t.counts.texcoords);
                reserveOnce(c.faces, t.counts.faces);
            }
        }
    }
    for (size_t m = 0; m < totals.size(); ++m) {
        MESH *mesh = model_->meshes[m];
        reserveOnce(mesh->vertices, totals[m].vertices);
        reserveOnce(mesh->normals, totals[m].normals);
        reserveOnce(mesh->texcoords, totals[m].texcoords);
        reserveOnce(mesh->faces, totals[m].faces);
    }
}

// Appends the first part of chunk k to its mesh when it continues one; only a chunk's first part
// can. Every earlier chunk must be read and joined.
void ObjReader::join(size_t k)
{
    Part &t = chunks_[k].parts[0];
    if (t.mesh < 0 || t.own)
        return;
    MESH *mesh = model_->meshes[t.mesh];
    t.firstFace = mesh->faces.size();
    appendMoved(mesh->vertices, t.continuation.vertices);
    appendMoved(mesh->normals, t.continuation.normals);
    appendMoved(mesh->texcoords, t.continuation.texcoords);
    appendMoved(mesh->faces, t.continuation.faces);
}

// Runs the statements that depend on what came before, in file order, up to the first face
// that names a missing vertex; false when the model is abandoned (the message is printed).
bool ObjReader::runStatements()
{
    std::vector<size_t> facesBefore(model_->meshes.size() + 1, 0);
    for (size_t m = 0; m < model_->meshes.size(); ++m)
        facesBefore[m + 1] = facesBefore[m] + model_->meshes[m]->faces.size();
    for (Chunk &p : chunks_) {
        size_t mark = 0;
        for (const Event &ev : p.events) {
            if (p.errorLine && ev.line > p.errorLine)
                break;
            switch (ev.statement) {
            case Statement::object:
                if (ev.previousMesh >= 0)
                    printStatistics(model_->meshes[ev.previousMesh]);
                reportStream() << "Novo modelo: " << ev.text << "\n";
                break;
            case Statement::mtllib:
                reportStream() << "++++> " << ev.text << "\n";
                loadLibrary(tolerant_ ? tolerantFileName(ev.text) : ev.text);
                model_->hasMaterials = true;
                break;
            case Statement::usemtl: {
                int index = materials_.find(ev.text);
                if (index < 0 && tolerant_) {
                    index = unknownMaterial(ev.text);
                } else if (index < 0) {
                    reportStream() << "Erro! Material " << ev.text << " n\xe3o encontrado!\n";
                    refuse("material '" + ev.text + "' not found");
                    return false;
                }
                const auto &m = p.materialMarks[mark++];
                const Part &t = p.parts[m.first];
                size_t before = 0;
                if (t.mesh >= 0)
                    before = facesBefore[t.mesh] + t.firstFace + m.second;
                materialChanges_.emplace_back(before, index);
                break;
            }
            case Statement::usemat:
                if (tolerant_) {
                    const std::string name = tolerantFileName(ev.text);
                    if (name != "(null)")
                        loadTexture(name);
                } else if (ev.text != "(null)") {
                    loaders_.texture(directory_ + ev.text, mipmaps_);
                }
                break;
            default:
                break;
            }
        }
        if (p.errorLine) {
            reportLineError(p);
            return false;
        }
    }
    return true;
}

// A material library the model names. With limits, one outside the model's folder is left out
// with a warning, and the library's own loader reads it under what the limits leave.
void ObjReader::loadLibrary(const std::string &name)
{
    if (isUnlimited(limits_)) {
        loaders_.materials(name, directory_, mipmaps_);
    } else if (liesOutside(limits_, directory_ + name)) {
        reportStream() << "Aviso! Biblioteca de materiais " << name
                       << " fora da pasta do modelo: n\xe3o \xe9 lida.\n";
    } else if (loaders_.materials == loadMaterialsTolerant) {
        loadMaterialsWithin(name, directory_, mipmaps_, left_);
    } else {
        loaders_.materials(name, directory_, mipmaps_);
    }
}

// A texture "usemat" names (the tolerant reading), as loadLibrary treats a library.
void ObjReader::loadTexture(const std::string &name)
{
    if (isUnlimited(limits_)) {
        loaders_.texture(resolvePath(directory_, name), mipmaps_);
    } else if (liesOutside(limits_, directory_ + name)) {
        reportStream() << "Aviso! Textura " << name
                       << " fora da pasta do modelo: o material fica sem textura.\n";
    } else if (loaders_.texture == loadTextureTolerant) {
        loadTextureWithin(resolvePath(directory_, name), mipmaps_, left_);
    } else {
        loaders_.texture(resolvePath(directory_, name), mipmaps_);
    }
}

// Refuses, from the first pass's counts and before any list is made, a model past its
// reading's limits.
bool ObjReader::withinLimits()
{
    Counts total;
    size_t objects = 0, statements = 0;
    bool stopped = false;
    for (const Chunk &p : chunks_) {
        for (const Part &t : p.parts)
            total.add(t.counts);
        for (const Event &ev : p.events)
            objects += ev.statement == Statement::object;
        statements += p.events.size();
        stopped = stopped || p.tooManyStatements;
    }
    const size_t meshes = objects + (chunks_[0].parts[0].counts.any() ? 1 : 0);
    const struct {
        size_t count, limit;
        const char *english, *portuguese;
    } counted[] = {
        {stopped ? limits_.maxStatements + 1 : statements, limits_.maxStatements,
         "o, mtllib, usemtl and usemat lines", "linhas o, mtllib, usemtl e usemat"},
        {meshes, limits_.maxMeshes, "objects", "objetos"},
        {total.vertices, limits_.maxVertices, "vertices", "v\xe9rtices"},
        {total.normals, limits_.maxVertices, "normals", "normais"},
        {total.texcoords, limits_.maxVertices, "texture coordinates", "coordenadas de textura"},
        {total.faces, limits_.maxFaces, "faces", "faces"},
        {total.corners, limits_.maxCorners, "face corners", "cantos de faces"},
    };
    for (const auto &c : counted) {
        if (c.count <= c.limit)
            continue;
        reportStream() << "Erro! O modelo tem mais de " << c.limit << " " << c.portuguese << "!\n";
        refuse("the model holds more than " + std::to_string(c.limit) + " " + c.english);
        return false;
    }
    return true;
}

// Says why the model is refused at the chunk's error line.
void ObjReader::reportLineError(const Chunk &p)
{
    const std::string line = std::to_string(p.firstLine + p.errorLine);
    switch (p.error) {
    case LineError::missingVertex:
        reportStream() << "Erro! Face com v\xe9rtice inexistente (" << p.errorNumber
                       << ") na linha " << line << "!\n";
        refuse("face with a vertex that does not exist (" + std::to_string(p.errorNumber) +
               ") on line " + line);
        break;
    case LineError::notFinite:
        reportStream() << "Erro! Coordenada que n\xe3o \xe9 um n\xfamero finito (" << p.errorWord
                       << ") na linha " << line << "!\n";
        refuse("coordinate that is not a finite number (" + p.errorWord + ") on line " + line);
        break;
    case LineError::outOfRange:
        static_assert(OBJ_MAX_COORDINATE == 1e9f, "the messages name the limit");
        reportStream() << "Erro! Coordenada fora do limite de 1e9 (" << p.errorWord << ") na linha "
                       << line << "!\n";
        refuse("coordinate beyond the limit of 1e9 (" + p.errorWord + ") on line " + line);
        break;
    }
}

// The tolerant reading of a "usemtl" name not found as written: the name without the blanks
// around it, else the first material with the same words (blanks inside compare equal, quotes
// around dropped), else no material (-1) with one warning per name.
int ObjReader::unknownMaterial(const std::string &name)
{
    const size_t first = name.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string()
                                   : name.substr(first, name.find_last_not_of(" \t") + 1 - first);
    int index = materials_.find(trimmed);
    if (index < 0)
        index = materials_.findByWords(trimmed);
    if (index >= 0)
        return index;
    if (missingMaterials_.insert(trimmed).second) {
        reportStream() << "Aviso! Material '" << trimmed
                       << "' n\xe3o encontrado: as faces seguintes ficam sem material.\n";
    }
    return -1;
}

void ObjReader::applyMaterials()
{
    if (materialChanges_.empty())
        return;
    size_t face = 0, next = 0;
    int material = -1;
    for (MESH *mesh : model_->meshes) {
        for (FACE &f : mesh->faces) {
            while (next < materialChanges_.size() && materialChanges_[next].first <= face)
                material = materialChanges_[next++].second;
            f.material = material;
            ++face;
        }
    }
}

OBJ *ObjReader::finish(bool endsWithLineBreak)
{
    // A last line ended by a line break leaves one more read that finds nothing.
    if (endsWithLineBreak)
        reportStream() << "Fail!";
    // The bounds restart at each mesh's first vertex: they cover the last mesh with vertices.
    const MESH *last = nullptr;
    for (const MESH *mesh : model_->meshes)
        if (!mesh->vertices.empty())
            last = mesh;
    if (!last) {
        reportStream() << "Erro! Modelo sem v\xe9rtices!\n";
        refuse("the model has no vertices");
        return nullptr;
    }
    const VERT &first = last->vertices[0];
    float min[3] = {first.x, first.y, first.z}, max[3] = {first.x, first.y, first.z};
    for (const VERT &v : last->vertices) {
        const float c[3] = {v.x, v.y, v.z};
        for (int k = 0; k < 3; ++k) {
            if (min[k] > c[k])
                min[k] = c[k];
            if (max[k] < c[k])
                max[k] = c[k];
        }
    }
    model_->hasNormals = normalCount_ > 0;
    printStatistics(model_->meshes[current_]);
    reportStream() << "Limites: " << min[0] << " " << min[1] << " " << min[2] << " - " << max[0]
                   << " " << max[1] << " " << max[2] << "\n";
    // After the report, which tells what the file holds.
    if (tolerant_)
        computeObjectNormals(model_);
    OBJ *model = model_;
    model_ = nullptr;
    gObjects.push_back(model);
    return model;
}


OBJ *ObjReader::read(const Source &source, size_t chunks)
{
    split(source, chunks);
    const bool threads = source.size / chunks_.size() >= MIN_BYTES_PER_THREAD;
    // Counting first lets every list be allocated once, at its final size.
    runInParallel(chunks_.size(), threads, [&](size_t k) {
        Counter counter(chunks_[k], tolerant_, limits_);
        chunks_[k].readError = !forEachLine(source, chunks_[k], counter, tolerant_);
    });
    for (const Chunk &p : chunks_) {
        if (p.readError) {
            reportStream() << "Fail!Erro de leitura!!!\n";
            refuse("read error");
            return nullptr;
        }
    }
    if (!withinLimits())
        return nullptr;
    layOut();
    Progress progress(chunks_.size());
    runInParallel(chunks_.size(), threads, [&](size_t k) {
        {
            ChunkReader reader(chunks_[k], model_, progress, k, tolerant_);
            chunks_[k].readError = !forEachLine(source, chunks_[k], reader, tolerant_);
        }
        if (k > 0)
            return;
        // Chunk k continues the mesh where chunk k - 1 left it.
        for (size_t j = 1; j < chunks_.size(); ++j) {
            progress.waitForChunk(j - 1);
            progress.waitForFirstPart(j);
            join(j);
        }
    });
    for (const Chunk &p : chunks_) {
        if (p.readError) {
            reportStream() << "Fail!Erro de leitura!!!\n";
            refuse("read error");
            return nullptr;
        }
    }
    if (!runStatements())
        return nullptr;
    applyMaterials();
    char lastByte = '\n';
    for (const Chunk &p : chunks_)
        if (p.begin < p.end)
            lastByte = p.lastByte;
    return finish(lastByte == '\n');
}

// One chunk per core for files large enough to gain from it.
size_t chunkCountFor(size_t size, int chunks)
{
    if (chunks > 0)
        return static_cast<size_t>(chunks);
    if (size < (size_t(8) << 20))
        return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min<size_t>(std::max(cores, 1u), 8);
}

// Clinger's fast path: a short plain decimal is an exact integer over an exact power of ten, and
// one IEEE division rounds it as from_chars would. False (nothing read) for anything else.
bool shortDecimal(const char *p, const char *end, const char **stop, float *value)
{
    static const float powers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                    1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    uint64_t mantissa = 0;
    int digits = 0, decimals = 0;
    bool point = false;
    for (; p < end; ++p) {
        const char c = *p;
        if (isDigit(c)) {
            if (++digits > 18)
                return false;
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            decimals += point;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0 || (p < end && (*p == 'e' || *p == 'E')))
        return false;
    while (decimals > 0 && mantissa % 10 == 0) {
        mantissa /= 10;
        --decimals;
    }
    if (mantissa > (uint64_t(1) << 24) || decimals > 10)
        return false;
    const float v = static_cast<float>(mantissa) / powers[decimals];
    *value = negative ? -v : v;
    *stop = p;
    return true;
}

} // namespace

bool extractFloat(const char **cursor, const char *end, float *value)
{
    const char *p = *cursor;
    while (p < end && isSpaceC(*p))
        ++p;
    if (p == end) {
        *cursor = p;
        return false;
    }
    if (shortDecimal(p, end, cursor, value))
        return true;
    // The characters the stream accepts: sign, digits, one point, an exponent after a digit.
    const char *start = p;
    if (*p == '+' || *p == '-')
        ++p;
    bool mantissa = false, point = false, exponent = false;
    while (p < end) {
        char c = *p;
        if (isDigit(c)) {
            mantissa = true;
        } else if (c == '.' && !point && !exponent) {
            point = true;
        } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
            exponent = true;
            if (p + 1 < end && (p[1] == '+' || p[1] == '-'))
                ++p;
        } else {
            break;
        }
        ++p;
    }
    *cursor = p;
    const char *numberStart = start < p && *start == '+' ? start + 1 : start;
    float parsed = 0;
    auto result = std::from_chars(numberStart, p, parsed, std::chars_format::general);
    if (start < p && result.ec == std::errc() && result.ptr == p) {
        *value = parsed;
        return true;
    }
    // Rare cases (no number, a dangling exponent, out of range): strtof decides, as the stream
    // does.
    std::string token(start, p);
    char *stop = nullptr;
    float v = std::strtof(token.c_str(), &stop);
    if (token.empty() || stop != token.c_str() + token.size()) {
        *value = 0;
        return false;
    }
    if (v == HUGE_VALF) {
        *value = std::numeric_limits<float>::max();
        return false;
    }
    if (v == -HUGE_VALF) {
        *value = -std::numeric_limits<float>::max();
        return false;
    }
    *value = v;
    return true;
}

Loaders defaultLoaders() { return Loaders{CarregaMateriais, CarregaTextura}; }

namespace {

// What the limits leave for the files a model names once its own size bytes are read; false,
// with the reading refused, when the model itself is larger.
bool leaveForNamedFiles(std::uint64_t size, const ReadLimits &limits, ReadLimits &left)
{
    left = limits;
    if (size > limits.maxFileBytes) {
        reportStream() << "Fail!Erro de leitura!!!\n";
        refuse("the file is too large (" + std::to_string(size) + " bytes; at most " +
               std::to_string(limits.maxFileBytes) + " are read)");
        return false;
    }
    left.maxFileBytes -= size;
    return true;
}

OBJ *readFromMemory(const char *data, size_t size, const std::string &path, bool mipmaps,
                    const Loaders &loaders, int chunks, bool tolerant, const ReadLimits &limits)
{
    gRefusalReason.clear();
    reportStream() << "*** Objeto: " << path << "\n";
    if (isGltf(data, size))
        return readGltf(data, size, path, mipmaps, loaders.texture, tolerant, limits,
                        gRefusalReason);
    ReadLimits left;
    if (!leaveForNamedFiles(size, limits, left))
        return nullptr;
    Source source;
    source.data = size ? data : "";
    source.size = size;
    ObjReader reader(path, mipmaps, loaders, tolerant, limits, left);
    return reader.read(source, chunkCountFor(size, chunks));
}

OBJ *readFile(const std::string &path, bool mipmaps, const Loaders &loaders, bool tolerant,
              const ReadLimits &limits)
{
    gRefusalReason.clear();
    std::uint64_t size = 0;
    std::string why;
    const int fd =
        openModelFile(limits, path, size, why, std::min(OUTSIDE_FILE_LIMIT, limits.maxFileBytes));
    if (fd < 0 && errno == 0) {
        // It opened, but is no file to read: a folder, a device, a FIFO, or far too large.
        reportStream() << "*** Objeto: " << path << "\n";
        reportStream() << "Fail!Erro de leitura!!!\n";
        refuse(why);
        return nullptr;
    }
    if (fd < 0) {
        const int error = errno;
        refuse("cannot open the file: " + why);
        // The strict reading says nothing here; the tolerant one always says why it gives null.
        if (tolerant)
            reportStream() << "Erro! Imposs\xedvel abrir o arquivo " << path
                           << (error == ENOENT   ? " (n\xe3o existe)"
                               : error == EACCES ? " (sem permiss\xe3o de leitura)"
                                                 : "")
                           << "\n";
        return nullptr;
    }
    reportStream() << "*** Objeto: " << path << "\n";
    ReadLimits left;
    leaveForNamedFiles(size, limits, left);
    // glTF is told by its first bytes ("glTF", or '{' after blanks) and read whole.
    char head[64];
    const ssize_t got = pread(fd, head, sizeof head, 0);
    const size_t text = got > 0 ? std::string(head, size_t(got)).find_first_not_of(" \t\r\n")
                                : std::string::npos;
    if (got > 0 && (isGltf(head, size_t(got)) || (text != std::string::npos && head[text] == '{'))) {
        std::string bytes(static_cast<size_t>(size), '\0');
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t part = pread(fd, &bytes[at], bytes.size() - at, static_cast<off_t>(at));
            if (part > 0)
                at += static_cast<size_t>(part);
            else if (part == 0 || errno != EINTR)
                break; // shorter than it was, or unreadable
        }
        close(fd);
        if (at < bytes.size()) {
            reportStream() << "Fail!Erro de leitura!!!\n";
            refuse("read error");
            return nullptr;
        }
        if (isGltf(bytes.data(), bytes.size()))
            return readGltf(bytes.data(), bytes.size(), path, mipmaps, loaders.texture, tolerant,
                            limits, gRefusalReason);
        Source source;
        source.data = bytes.data();
        source.size = bytes.size();
        ObjReader reader(path, mipmaps, loaders, tolerant, limits, left);
        return reader.read(source, chunkCountFor(source.size, 0));
    }
    OBJ *model = nullptr;
    {
        Source source;
        source.fd = fd;
        source.size = static_cast<size_t>(size);
        ObjReader reader(path, mipmaps, loaders, tolerant, limits, left);
        try {
            model = reader.read(source, chunkCountFor(source.size, 0));
        } catch (...) {
            close(fd);
            throw;
        }
    }
    close(fd);
    return model;
}

const ReadLimits kUnlimited;

} // namespace

OBJ *readObject(const char *data, size_t size, const std::string &path, bool mipmaps,
                const Loaders &loaders, int chunks)
{
    return readFromMemory(data, size, path, mipmaps, loaders, chunks, false, kUnlimited);
}

OBJ *CarregaObjeto(const std::string &path, bool mipmaps)
{
    return readFile(path, mipmaps, defaultLoaders(), false, kUnlimited);
}

Loaders tolerantLoaders() { return Loaders{loadMaterialsTolerant, loadTextureTolerant}; }

OBJ *readObjectTolerant(const char *data, size_t size, const std::string &path, bool mipmaps,
                        const Loaders &loaders, int chunks)
{
    return readFromMemory(data, size, path, mipmaps, loaders, chunks, true, kUnlimited);
}

OBJ *readObjectTolerant(const char *data, size_t size, const std::string &path, bool mipmaps,
                        const Loaders &loaders, const ReadLimits &limits, int chunks)
{
    return readFromMemory(data, size, path, mipmaps, loaders, chunks, true, limits);
}

OBJ *loadObjectTolerant(const std::string &path, bool mipmaps)
{
    return readFile(path, mipmaps, tolerantLoaders(), true, kUnlimited);
}

OBJ *loadObjectTolerant(const std::string &path, bool mipmaps, const ReadLimits &limits)
{
    return readFile(path, mipmaps, tolerantLoaders(), true, limits);
}

std::string refusalReason() { return gRefusalReason; }

void EscalaObjeto(OBJ *model, float factor)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes) {
        for (VERT &v : mesh->vertices) {
            v.x *= factor;
            v.y *= factor;
            v.z *= factor;
        }
        mesh->drawArrays.reset(); // drawn afresh at the new size
    }
}
