// OBJ reading: the file is read in large blocks and parsed line by line from memory.
#include "model/obj.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <sys/stat.h>

#include "model/mtl.h"
#include "model/textures.h"

namespace {

bool isSpaceC(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// atoi of a field that ends at end: strtol's saturation, then the narrowing to int.
int atoiCampo(const char *p, const char *end)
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
int indiceLocal(int number, int offset)
{
    long long index = static_cast<long long>(number) - 1 - offset;
    if (index < INT_MIN)
        return INT_MIN;
    if (index > INT_MAX)
        return INT_MAX;
    return static_cast<int>(index);
}

std::string caminhoDe(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void imprimeEstatisticas(const MESH *mesh)
{
    std::cout << "Vertices: " << mesh->vertices.size() << "\n"
              << "Faces:    " << mesh->faces.size() << "\n"
              << "Normais:  " << mesh->normals.size() << "\n"
              << "Texcoords:" << mesh->texcoords.size() << "\n";
}

// Lines of each kind in one stretch of the file between "o " lines.
struct Contagem {
    size_t vertices = 0, normals = 0, texcoords = 0, faces = 0;
};

// First pass: counts the statements of each mesh so that the second pass allocates once.
class Contador {
public:
    bool linha(const char *b, const char *e)
    {
        const size_t n = e - b;
        if (n >= 2 && b[0] == 'o' && b[1] == ' ') {
            if (started_)
                counts_.emplace_back();
            started_ = true;
        } else if (n >= 2 && b[0] == 'v' && b[1] == ' ') {
            ++counts_.back().vertices;
        } else if (n >= 3 && b[0] == 'v' && b[1] == 'n' && b[2] == ' ') {
            ++counts_.back().normals;
        } else if (n >= 3 && b[0] == 'v' && b[1] == 't' && b[2] == ' ') {
            ++counts_.back().texcoords;
        } else if (n >= 2 && b[0] == 'f' && b[1] == ' ') {
            ++counts_.back().faces;
        } else {
            return true;
        }
        started_ = true;
        return true;
    }
    std::vector<Contagem> counts_ = std::vector<Contagem>(1);

private:
    bool started_ = false; // a mesh exists: the next "o " starts another
};

// State of one model being read; lines arrive in file order without their '\n'.
class LeitorObj {
public:
    LeitorObj(const std::string &path, bool mipmaps, const Carregadores &loaders)
        : caminho_(caminhoDe(path)), mipmaps_(mipmaps), loaders_(loaders), model_(new OBJ)
    {
    }
    ~LeitorObj() { LiberaObjeto(model_); }

    // False when the model is abandoned (the message is printed).
    bool linha(const char *b, const char *e);
    // Element counts of each mesh to come, from a first pass over the file; only a hint.
    void reservas(std::vector<Contagem> counts) { counts_ = std::move(counts); }
    // Ends the reading; the model, or null when it is refused.
    OBJ *termina(bool endsWithLineBreak, bool readError);

private:
    bool prefixo(const char *b, const char *e, const char *word, size_t n) const
    {
        return static_cast<size_t>(e - b) >= n && std::memcmp(b, word, n) == 0;
    }
    std::string resto(const char *b, const char *e, size_t from) const
    {
        return static_cast<size_t>(e - b) > from ? std::string(b + from, e) : std::string();
    }
    MESH *malhaAtual();
    void novaMalha(std::string name);
    void vertice(const char *b, const char *e);
    bool face(const char *b, const char *e);

    std::string caminho_;
    bool mipmaps_;
    Carregadores loaders_;
    OBJ *model_;
    MESH *mesh_ = nullptr;
    int material_ = -1;
    int vertexOffset_ = 0, normalOffset_ = 0, texcoordOffset_ = 0;
    float min_[3] = {0, 0, 0}, max_[3] = {0, 0, 0};
    bool anyVertex_ = false;
    long lineNumber_ = 0;
    std::vector<int> vi_, ti_, ni_; // the corners' numbers as written in the file
    std::vector<Contagem> counts_;
    size_t meshesMade_ = 0;
    void reserva(MESH *mesh)
    {
        if (meshesMade_ < counts_.size()) {
            const Contagem &c = counts_[meshesMade_];
            mesh->vertices.reserve(c.vertices);
            mesh->normals.reserve(c.normals);
            mesh->texcoords.reserve(c.texcoords);
            mesh->faces.reserve(c.faces);
        }
        ++meshesMade_;
    }
};

MESH *LeitorObj::malhaAtual()
{
    if (!mesh_) {
        mesh_ = new MESH;
        mesh_->name = "objeto";
        model_->meshes.push_back(mesh_);
        reserva(mesh_);
    }
    return mesh_;
}

void LeitorObj::novaMalha(std::string name)
{
    if (mesh_) {
        imprimeEstatisticas(mesh_);
        vertexOffset_ += static_cast<int>(mesh_->vertices.size());
        normalOffset_ += static_cast<int>(mesh_->normals.size());
        texcoordOffset_ += static_cast<int>(mesh_->texcoords.size());
    }
    mesh_ = new MESH;
    mesh_->name = std::move(name);
    model_->meshes.push_back(mesh_);
    reserva(mesh_);
    std::cout << "Novo modelo: " << mesh_->name << "\n";
}

void LeitorObj::vertice(const char *b, const char *e)
{
    MESH *mesh = malhaAtual();
    VERT v;
    const char *p = b + 2;
    ExtraiFloat(&p, e, &v.x) && ExtraiFloat(&p, e, &v.y) && ExtraiFloat(&p, e, &v.z);
    mesh->vertices.push_back(v);
    const float c[3] = {v.x, v.y, v.z};
    bool first = mesh->vertices.size() == 1;
    for (int k = 0; k < 3; ++k) {
        if (first) {
            min_[k] = max_[k] = c[k];
        } else {
            if (min_[k] > c[k])
                min_[k] = c[k];
            if (max_[k] < c[k])
                max_[k] = c[k];
        }
    }
    anyVertex_ = true;
}

bool LeitorObj::face(const char *b, const char *e)
{
    MESH *mesh = malhaAtual();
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
        const char *cornerEnd = p;
        while (cornerEnd < e && *cornerEnd != ' ' && *cornerEnd != '\t')
            ++cornerEnd;
        int numbers[3] = {0, 0, 0};
        int field = 0;
        const char *f = p;
        for (;;) {
            const char *slash = static_cast<const char *>(std::memchr(f, '/', cornerEnd - f));
            const char *fieldEnd = slash ? slash : cornerEnd;
            if (field < 3)
                numbers[field] = atoiCampo(f, fieldEnd);
            ++field;
            if (!slash)
                break;
            f = slash + 1;
        }
        if (field >= 2)
            hasTexture = true;
        if (field >= 3)
            hasNormal = true;
        vi_.push_back(numbers[0]);
        ti_.push_back(numbers[1]);
        ni_.push_back(numbers[2]);
        p = cornerEnd;
    }
    const int n = static_cast<int>(vi_.size());
    if (n == 0)
        return true; // nothing to draw or cook
    FACE face;
    face.n = n;
    face.vertexIndex.resize(n);
    if (hasNormal)
        face.normalIndex.resize(n);
    if (hasTexture)
        face.texcoordIndex.resize(n);
    const int vertexCount = static_cast<int>(mesh->vertices.size());
    for (int i = 0; i < n; ++i) {
        int index = indiceLocal(vi_[i], vertexOffset_);
        if (index < 0 || index >= vertexCount) {
            std::cout << "Erro! Face com v\xe9rtice inexistente (" << vi_[i] << ") na linha "
                      << lineNumber_ << "!\n";
            return false;
        }
        face.vertexIndex[i] = index;
        if (hasNormal)
            face.normalIndex[i] = indiceLocal(ni_[i], normalOffset_);
        if (hasTexture)
            face.texcoordIndex[i] = indiceLocal(ti_[i], texcoordOffset_);
    }
    face.material = material_;
    mesh->faces.push_back(std::move(face));
    return true;
}

bool LeitorObj::linha(const char *b, const char *e)
{
    ++lineNumber_;
    if (b == e)
        return true;
    if (e[-1] == '\r')
        --e;
    if (b == e || *b == '#' || *b == ' ')
        return true;

    // The keywords exclude each other, so the first character picks the one to test.
    switch (*b) {
    case 'o':
        if (prefixo(b, e, "o ", 2))
            novaMalha(resto(b, e, 2));
        break;
    case 'm':
        if (prefixo(b, e, "mtllib", 6)) {
            std::string file = resto(b, e, 7);
            std::cout << "++++> " << file << "\n";
            loaders_.materiais(file, caminho_, mipmaps_);
            model_->hasMaterials = true;
        }
        break;
    case 'u':
        if (prefixo(b, e, "usemtl", 6)) {
            std::string name = resto(b, e, 7);
            int index = IndiceMaterial(name);
            if (index < 0) {
                std::cout << "Erro! Material " << name << " n\xe3o encontrado!\n";
                return false;
            }
            material_ = index;
        } else if (prefixo(b, e, "usemat", 6)) {
            std::string name = resto(b, e, 7);
            if (name != "(null)")
                loaders_.textura(caminho_ + name, mipmaps_);
        }
        break;
    case 'v':
        if (prefixo(b, e, "v ", 2)) {
            vertice(b, e);
        } else if (prefixo(b, e, "vn ", 3)) {
            VERT n;
            const char *p = b + 3;
            ExtraiFloat(&p, e, &n.x) && ExtraiFloat(&p, e, &n.y) && ExtraiFloat(&p, e, &n.z);
            malhaAtual()->normals.push_back(n);
            model_->hasNormals = true;
        } else if (prefixo(b, e, "vt ", 3)) {
            TEXCOORD t{0, 0, 0};
            const char *p = b + 3;
            ExtraiFloat(&p, e, &t.u) && ExtraiFloat(&p, e, &t.v) && ExtraiFloat(&p, e, &t.w);
            malhaAtual()->texcoords.push_back(t);
        }
        break;
    case 'f':
        if (prefixo(b, e, "f ", 2))
            return face(b, e);
        break;
    }
    return true;
}

OBJ *LeitorObj::termina(bool endsWithLineBreak, bool readError)
{
    // A last line ended by a line break leaves one more read that finds nothing.
    if (endsWithLineBreak || readError)
        std::cout << "Fail!";
    if (readError) {
        std::cout << "Erro de leitura!!!\n";
        return nullptr;
    }
    if (!anyVertex_) {
        std::cout << "Erro! Modelo sem v\xe9rtices!\n";
        return nullptr;
    }
    imprimeEstatisticas(mesh_);
    std::cout << "Limites: " << min_[0] << " " << min_[1] << " " << min_[2] << " - " << max_[0]
              << " " << max_[1] << " " << max_[2] << "\n";
    OBJ *model = model_;
    model_ = nullptr;
    gObjects.push_back(model);
    return model;
}

// Hands complete lines of a byte stream to the reader, keeping a partial last line between
// blocks.
template <typename Leitor>
class Linhas {
public:
    explicit Linhas(Leitor &reader) : reader_(reader) {}

    bool bloco(const char *data, size_t size)
    {
        if (size == 0)
            return true;
        lastByte_ = data[size - 1];
        any_ = true;
        const char *p = data, *end = data + size;
        while (p < end) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
            if (!nl) {
                carry_.append(p, end);
                return true;
            }
            bool ok;
            if (!carry_.empty()) {
                carry_.append(p, nl);
                ok = reader_.linha(carry_.data(), carry_.data() + carry_.size());
                carry_.clear();
            } else {
                ok = reader_.linha(p, nl);
            }
            if (!ok)
                return false;
            p = nl + 1;
        }
        return true;
    }

    // False when the model is abandoned on the last, unterminated line.
    bool fim()
    {
        if (carry_.empty())
            return true;
        return reader_.linha(carry_.data(), carry_.data() + carry_.size());
    }
    bool terminaComQuebra() const { return !any_ || lastByte_ == '\n'; }

private:
    Leitor &reader_;
    std::string carry_;
    char lastByte_ = 0;
    bool any_ = false;
};

} // namespace

bool ExtraiFloat(const char **cursor, const char *end, float *value)
{
    const char *p = *cursor;
    while (p < end && isSpaceC(*p))
        ++p;
    if (p == end) {
        *cursor = p;
        return false;
    }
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

Carregadores CarregadoresPadrao()
{
    return Carregadores{CarregaMateriais, CarregaTextura};
}

OBJ *LeObjeto(const char *data, size_t size, const std::string &path, bool mipmaps,
              const Carregadores &loaders)
{
    std::cout << "*** Objeto: " << path << "\n";
    LeitorObj reader(path, mipmaps, loaders);
    Linhas<LeitorObj> lines(reader);
    if (!lines.bloco(data, size) || !lines.fim())
        return nullptr;
    return reader.termina(lines.terminaComQuebra(), false);
}

// Runs every line of the open file through reader; false when the reader abandons the model.
template <typename Leitor>
bool percorre(FILE *file, Leitor &reader, std::vector<char> &block, bool &readError,
              bool &endsWithLineBreak)
{
    Linhas<Leitor> lines(reader);
    for (;;) {
        size_t got = std::fread(block.data(), 1, block.size(), file);
        if (got == 0) {
            readError = std::ferror(file) != 0;
            break;
        }
        if (!lines.bloco(block.data(), got))
            return false;
    }
    endsWithLineBreak = lines.terminaComQuebra();
    return readError || lines.fim();
}

OBJ *CarregaObjeto(const std::string &path, bool mipmaps)
{
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file)
        return nullptr;
    std::cout << "*** Objeto: " << path << "\n";
    struct stat info;
    bool readError = fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode);
    bool endsWithLineBreak = true;
    LeitorObj reader(path, mipmaps, CarregadoresPadrao());
    std::vector<char> block(1 << 20);
    if (!readError) {
        // Counting first lets every list be allocated once, at its final size.
        Contador counter;
        percorre(file, counter, block, readError, endsWithLineBreak);
        reader.reservas(std::move(counter.counts_));
        std::rewind(file);
    }
    bool ok = readError || percorre(file, reader, block, readError, endsWithLineBreak);
    std::fclose(file);
    if (!ok)
        return nullptr;
    return reader.termina(endsWithLineBreak, readError);
}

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
    }
}
