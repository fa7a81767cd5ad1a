// OBJ reading. The file is split at line breaks into one chunk per core; each chunk is read in
// large blocks and parsed from memory on its own thread, and the statements whose effect depends
// on the whole file before them (objects, materials, textures, errors) then run in file order.
#include "model/obj.h"

#include <algorithm>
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
#include <unistd.h>
#include <utility>
#include <vector>

#include "model/mtl.h"
#include "model/obj_pedacos.h"
#include "model/textures.h"

namespace {

using namespace objleitura;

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

std::string resto(const char *b, const char *e, size_t from)
{
    return static_cast<size_t>(e - b) > from ? std::string(b + from, e) : std::string();
}

// First pass over a chunk: counts the statements of each part and keeps the statements whose
// effect depends on the rest of the file.
class Contador {
public:
    explicit Contador(Pedaco &pedaco) : p_(pedaco) {}
    bool linha(const char *b, const char *e)
    {
        ++p_.linhas;
        const Comando c = comandoDe(b, e);
        Contagem &n = p_.trechos.back().contagem;
        switch (c) {
        case Comando::nada:
            break;
        case Comando::vertice:
            ++n.vertices;
            break;
        case Comando::normal:
            ++n.normals;
            break;
        case Comando::coordenada:
            ++n.texcoords;
            break;
        case Comando::face:
            ++n.faces;
            break;
        case Comando::objeto:
            p_.eventos.push_back({c, p_.linhas, resto(b, e, 2)});
            p_.trechos.emplace_back();
            break;
        default:
            p_.eventos.push_back({c, p_.linhas, resto(b, e, 7)});
            break;
        }
        return true;
    }

private:
    Pedaco &p_;
};

// Second pass over a chunk: reads vertices, normals, texture coordinates and faces into the
// lists its parts were given. Stops at the first face that names a vertex its mesh lacks.
class LeitorPedaco {
public:
    LeitorPedaco(Pedaco &pedaco, const OBJ *model, Avisos &avisos, size_t k, bool tolerant)
        : p_(pedaco), model_(model), avisos_(avisos), k_(k), tolerant_(tolerant)
    {
        entra(0);
    }
    // Also when the reading stops on an error or an exception: the caller's thread waits for it.
    ~LeitorPedaco() { avisos_.inteiroLido(k_); }

    bool linha(const char *b, const char *e)
    {
        ++linha_;
        switch (comandoDe(b, e)) {
        case Comando::objeto:
            if (trecho_ == 0)
                avisos_.primeiroLido(k_);
            entra(++trecho_);
            break;
        case Comando::usemtl:
            p_.marcas.emplace_back(trecho_, malha_ ? malha_->faces.size() : 0);
            break;
        case Comando::vertice: {
            VERT v;
            const char *p = b + 2;
            ExtraiFloat(&p, e, &v.x) && ExtraiFloat(&p, e, &v.y) && ExtraiFloat(&p, e, &v.z);
            malha_->vertices.push_back(v);
            break;
        }
        case Comando::normal: {
            VERT n;
            const char *p = b + 3;
            ExtraiFloat(&p, e, &n.x) && ExtraiFloat(&p, e, &n.y) && ExtraiFloat(&p, e, &n.z);
            malha_->normals.push_back(n);
            break;
        }
        case Comando::coordenada: {
            TEXCOORD t{0, 0, 0};
            const char *p = b + 3;
            ExtraiFloat(&p, e, &t.u) && ExtraiFloat(&p, e, &t.v) && ExtraiFloat(&p, e, &t.w);
            malha_->texcoords.push_back(t);
            break;
        }
        case Comando::face:
            return face(b, e);
        default:
            break;
        }
        return true;
    }

private:
    void entra(size_t k)
    {
        trecho_ = k;
        const Trecho &t = p_.trechos[k];
        if (t.malha < 0)
            malha_ = nullptr;
        else
            malha_ = t.proprio ? model_->meshes[t.malha] : &p_.trechos[k].continuacao;
    }
    bool face(const char *b, const char *e);
    // A number of the file as an index in the mesh. The tolerant reading takes a negative
    // number as counting back from the last entry read so far in this mesh (-1: the last).
    int index(int number, int offset, long long readSoFar) const
    {
        if (!tolerant_ || number >= 0)
            return indiceLocal(number, offset);
        const long long index = readSoFar + number;
        return index < INT_MIN ? INT_MIN : static_cast<int>(index);
    }

    Pedaco &p_;
    const OBJ *model_;
    Avisos &avisos_;
    size_t k_;
    bool tolerant_;
    size_t trecho_ = 0;
    MESH *malha_ = nullptr; // where the lines of the current part go
    long linha_ = 0;
    std::vector<int> vi_, ti_, ni_; // the corners' numbers as written in the file
};

bool LeitorPedaco::face(const char *b, const char *e)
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
        hasTexture = hasTexture || field >= 2;
        hasNormal = hasNormal || field >= 3;
        vi_.push_back(numbers[0]);
        ti_.push_back(numbers[1]);
        ni_.push_back(numbers[2]);
        p = cornerEnd;
    }
    const size_t n = vi_.size();
    if (n == 0)
        return true; // nothing to draw or cook
    const Trecho &t = p_.trechos[trecho_];
    const long long vertexCount =
        static_cast<long long>(t.verticesAntes + malha_->vertices.size());
    const long long normalCount = static_cast<long long>(t.normaisAntes + malha_->normals.size());
    const long long texcoordCount =
        static_cast<long long>(t.coordenadasAntes + malha_->texcoords.size());
    for (size_t i = 0; i < n; ++i) {
        const int number = vi_[i];
        vi_[i] = index(number, t.vertexOffset, vertexCount);
        if (vi_[i] < 0 || vi_[i] >= vertexCount) {
            p_.linhaErro = linha_;
            p_.numeroErro = number;
            return false;
        }
        if (hasNormal)
            ni_[i] = index(ni_[i], t.normalOffset, normalCount);
        if (hasTexture)
            ti_[i] = index(ti_[i], t.texcoordOffset, texcoordCount);
    }
    // Each list is allocated once, at its size.
    malha_->faces.emplace_back();
    FACE &face = malha_->faces.back();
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
void reserva(std::vector<T> &list, size_t n)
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
void acrescenta(std::vector<T> &to, std::vector<T> &from)
{
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    std::vector<T>().swap(from);
}

// One model being read: the chunks of the file, the meshes they feed and the final report.
class LeitorObj {
public:
    LeitorObj(const std::string &path, bool mipmaps, const Carregadores &loaders, bool tolerant)
        : caminho_(caminhoDe(path)), mipmaps_(mipmaps), loaders_(loaders), tolerant_(tolerant),
          model_(new OBJ)
    {
    }
    ~LeitorObj() { LiberaObjeto(model_); }

    // The model, or null when it is refused (the message is printed).
    OBJ *le(const Fonte &fonte, size_t pedacos);

private:
    void divide(const Fonte &fonte, size_t pedacos);
    void estrutura();
    void junta(size_t k);
    bool executa();
    void aplicaMateriais();
    int unknownMaterial(const std::string &name);
    OBJ *termina(bool endsWithLineBreak);
    int novaMalha(std::string name)
    {
        model_->meshes.push_back(nullptr); // first, so that the mesh is never lost
        model_->meshes.back() = new MESH;
        model_->meshes.back()->name = std::move(name);
        return static_cast<int>(model_->meshes.size()) - 1;
    }

    std::string caminho_;
    bool mipmaps_;
    Carregadores loaders_;
    bool tolerant_;
    OBJ *model_;
    std::vector<Pedaco> pedacos_;
    int atual_ = -1; // the mesh current at the end of the file
    size_t normais_ = 0;
    // Each successful "usemtl": the faces before it in the whole file and its material.
    std::vector<std::pair<size_t, int>> materiais_;
    std::vector<std::string> missingMaterials_; // names already warned about
};

void LeitorObj::divide(const Fonte &fonte, size_t pedacos)
{
    pedacos_.resize(pedacos);
    size_t at = 0;
    for (size_t k = 0; k < pedacos; ++k) {
        pedacos_[k].inicio = at;
        if (k + 1 < pedacos) {
            const size_t target = fonte.tamanho / pedacos * (k + 1);
            at = target <= at ? at : inicioDeLinha(fonte, target - 1);
        } else {
            at = fonte.tamanho;
        }
        pedacos_[k].fim = at;
    }
}

// Decides from the counts which mesh each part feeds and where its numbers start, creating the
// meshes in file order and giving each list its final size.
void LeitorObj::estrutura()
{
    std::vector<Contagem> totais;
    std::vector<bool> comeco;
    int vertexOffset = 0, normalOffset = 0, texcoordOffset = 0;
    long linhas = 0;
    for (Pedaco &p : pedacos_) {
        p.linhaBase = linhas;
        linhas += p.linhas;
        size_t evento = 0;
        for (size_t k = 0; k < p.trechos.size(); ++k) {
            Trecho &t = p.trechos[k];
            if (k > 0) {
                while (p.eventos[evento].comando != Comando::objeto)
                    ++evento;
                Evento &o = p.eventos[evento++];
                o.anterior = atual_;
                if (atual_ >= 0) {
                    vertexOffset += static_cast<int>(totais[atual_].vertices);
                    normalOffset += static_cast<int>(totais[atual_].normals);
                    texcoordOffset += static_cast<int>(totais[atual_].texcoords);
                }
                atual_ = novaMalha(o.texto);
                totais.emplace_back();
                comeco.push_back(true);
            } else if (atual_ < 0 && t.contagem.algum()) {
                atual_ = novaMalha("objeto");
                totais.emplace_back();
                comeco.push_back(true);
            }
            t.malha = atual_;
            normais_ += t.contagem.normals;
            if (atual_ < 0)
                continue;
            t.proprio = comeco[atual_];
            comeco[atual_] = false;
            t.vertexOffset = vertexOffset;
            t.normalOffset = normalOffset;
            t.texcoordOffset = texcoordOffset;
            t.verticesAntes = totais[atual_].vertices;
            t.normaisAntes = totais[atual_].normals;
            t.coordenadasAntes = totais[atual_].texcoords;
            totais[atual_].soma(t.contagem);
            if (!t.proprio) {
                MESH &c = t.continuacao;
                reserva(c.vertices, t.contagem.vertices);
                reserva(c.normals, t.contagem.normals);
                reserva(c.texcoords, t.contagem.texcoords);
                reserva(c.faces, t.contagem.faces);
            }
        }
    }
    for (size_t m = 0; m < totais.size(); ++m) {
        MESH *mesh = model_->meshes[m];
        reserva(mesh->vertices, totais[m].vertices);
        reserva(mesh->normals, totais[m].normals);
        reserva(mesh->texcoords, totais[m].texcoords);
        reserva(mesh->faces, totais[m].faces);
    }
}

// Appends the first part of chunk k to its mesh when it continues one; only a chunk's first part
// can. Every earlier chunk must be read and joined.
void LeitorObj::junta(size_t k)
{
    Trecho &t = pedacos_[k].trechos[0];
    if (t.malha < 0 || t.proprio)
        return;
    MESH *mesh = model_->meshes[t.malha];
    t.primeiraFace = mesh->faces.size();
    acrescenta(mesh->vertices, t.continuacao.vertices);
    acrescenta(mesh->normals, t.continuacao.normals);
    acrescenta(mesh->texcoords, t.continuacao.texcoords);
    acrescenta(mesh->faces, t.continuacao.faces);
}

// Runs the statements that depend on what came before, in file order, up to the first face
// that names a missing vertex; false when the model is abandoned (the message is printed).
bool LeitorObj::executa()
{
    std::vector<size_t> facesAntes(model_->meshes.size() + 1, 0);
    for (size_t m = 0; m < model_->meshes.size(); ++m)
        facesAntes[m + 1] = facesAntes[m] + model_->meshes[m]->faces.size();
    for (Pedaco &p : pedacos_) {
        size_t marca = 0;
        for (const Evento &ev : p.eventos) {
            if (p.linhaErro && ev.linha > p.linhaErro)
                break;
            switch (ev.comando) {
            case Comando::objeto:
                if (ev.anterior >= 0)
                    imprimeEstatisticas(model_->meshes[ev.anterior]);
                std::cout << "Novo modelo: " << ev.texto << "\n";
                break;
            case Comando::mtllib:
                std::cout << "++++> " << ev.texto << "\n";
                loaders_.materiais(ev.texto, caminho_, mipmaps_);
                model_->hasMaterials = true;
                break;
            case Comando::usemtl: {
                int index = IndiceMaterial(ev.texto);
                if (index < 0 && tolerant_) {
                    index = unknownMaterial(ev.texto);
                } else if (index < 0) {
                    std::cout << "Erro! Material " << ev.texto << " n\xe3o encontrado!\n";
                    return false;
                }
                const auto &m = p.marcas[marca++];
                const Trecho &t = p.trechos[m.first];
                size_t before = 0;
                if (t.malha >= 0)
                    before = facesAntes[t.malha] + t.primeiraFace + m.second;
                materiais_.emplace_back(before, index);
                break;
            }
            case Comando::usemat:
                if (ev.texto != "(null)")
                    loaders_.textura(caminho_ + ev.texto, mipmaps_);
                break;
            default:
                break;
            }
        }
        if (p.linhaErro) {
            std::cout << "Erro! Face com v\xe9rtice inexistente (" << p.numeroErro << ") na linha "
                      << p.linhaBase + p.linhaErro << "!\n";
            return false;
        }
    }
    return true;
}

// The tolerant reading of a "usemtl" name not found as written: the name without the blanks
// around it, else no material (-1) with one warning per name.
int LeitorObj::unknownMaterial(const std::string &name)
{
    const size_t first = name.find_first_not_of(" \t");
    const std::string trimmed =
        first == std::string::npos ? std::string()
                                   : name.substr(first, name.find_last_not_of(" \t") + 1 - first);
    const int index = IndiceMaterial(trimmed);
    if (index >= 0)
        return index;
    if (std::find(missingMaterials_.begin(), missingMaterials_.end(), trimmed) ==
        missingMaterials_.end()) {
        missingMaterials_.push_back(trimmed);
        std::cout << "Aviso! Material '" << trimmed
                  << "' n\xe3o encontrado: as faces seguintes ficam sem material.\n";
    }
    return -1;
}

void LeitorObj::aplicaMateriais()
{
    if (materiais_.empty())
        return;
    size_t face = 0, next = 0;
    int material = -1;
    for (MESH *mesh : model_->meshes) {
        for (FACE &f : mesh->faces) {
            while (next < materiais_.size() && materiais_[next].first <= face)
                material = materiais_[next++].second;
            f.material = material;
            ++face;
        }
    }
}

OBJ *LeitorObj::termina(bool endsWithLineBreak)
{
    // A last line ended by a line break leaves one more read that finds nothing.
    if (endsWithLineBreak)
        std::cout << "Fail!";
    // The bounds restart at each mesh's first vertex: they cover the last mesh with vertices.
    const MESH *last = nullptr;
    for (const MESH *mesh : model_->meshes)
        if (!mesh->vertices.empty())
            last = mesh;
    if (!last) {
        std::cout << "Erro! Modelo sem v\xe9rtices!\n";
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
    model_->hasNormals = normais_ > 0;
    imprimeEstatisticas(model_->meshes[atual_]);
    std::cout << "Limites: " << min[0] << " " << min[1] << " " << min[2] << " - " << max[0] << " "
              << max[1] << " " << max[2] << "\n";
    OBJ *model = model_;
    model_ = nullptr;
    gObjects.push_back(model);
    return model;
}


OBJ *LeitorObj::le(const Fonte &fonte, size_t pedacos)
{
    divide(fonte, pedacos);
    const bool threads = fonte.tamanho / pedacos_.size() >= MINIMO_POR_THREAD;
    // Counting first lets every list be allocated once, at its final size.
    emParalelo(pedacos_.size(), threads, [&](size_t k) {
        Contador counter(pedacos_[k]);
        pedacos_[k].erroLeitura = !percorre(fonte, pedacos_[k], counter);
    });
    for (const Pedaco &p : pedacos_) {
        if (p.erroLeitura) {
            std::cout << "Fail!Erro de leitura!!!\n";
            return nullptr;
        }
    }
    estrutura();
    Avisos avisos(pedacos_.size());
    emParalelo(pedacos_.size(), threads, [&](size_t k) {
        {
            LeitorPedaco reader(pedacos_[k], model_, avisos, k, tolerant_);
            pedacos_[k].erroLeitura = !percorre(fonte, pedacos_[k], reader);
        }
        if (k > 0)
            return;
        // Chunk k continues the mesh where chunk k - 1 left it.
        for (size_t j = 1; j < pedacos_.size(); ++j) {
            avisos.esperaInteiro(j - 1);
            avisos.esperaPrimeiro(j);
            junta(j);
        }
    });
    for (const Pedaco &p : pedacos_) {
        if (p.erroLeitura) {
            std::cout << "Fail!Erro de leitura!!!\n";
            return nullptr;
        }
    }
    if (!executa())
        return nullptr;
    aplicaMateriais();
    char ultimo = '\n';
    for (const Pedaco &p : pedacos_)
        if (p.inicio < p.fim)
            ultimo = p.ultimo;
    return termina(ultimo == '\n');
}

// One chunk per core for files large enough to gain from it.
size_t pedacosPara(size_t size, int pedacos)
{
    if (pedacos > 0)
        return static_cast<size_t>(pedacos);
    if (size < (size_t(8) << 20))
        return 1;
    const unsigned cores = std::thread::hardware_concurrency();
    return std::min<size_t>(std::max(cores, 1u), 8);
}

// Clinger's fast path: a short plain decimal is an exact integer over an exact power of ten, and
// one IEEE division rounds it as from_chars would. False (nothing read) for anything else.
bool decimalCurto(const char *p, const char *end, const char **stop, float *value)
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

bool ExtraiFloat(const char **cursor, const char *end, float *value)
{
    const char *p = *cursor;
    while (p < end && isSpaceC(*p))
        ++p;
    if (p == end) {
        *cursor = p;
        return false;
    }
    if (decimalCurto(p, end, cursor, value))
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

Carregadores CarregadoresPadrao()
{
    return Carregadores{CarregaMateriais, CarregaTextura};
}

namespace {

OBJ *readFromMemory(const char *data, size_t size, const std::string &path, bool mipmaps,
                    const Carregadores &loaders, int pedacos, bool tolerant)
{
    std::cout << "*** Objeto: " << path << "\n";
    Fonte fonte;
    fonte.dados = size ? data : "";
    fonte.tamanho = size;
    LeitorObj reader(path, mipmaps, loaders, tolerant);
    return reader.le(fonte, pedacosPara(size, pedacos));
}

OBJ *readFile(const std::string &path, bool mipmaps, const Carregadores &loaders, bool tolerant)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The strict reading says nothing here; the tolerant one always says why it gives null.
        if (tolerant)
            std::cout << "Erro! Imposs\xedvel abrir o arquivo " << path
                      << (errno == ENOENT   ? " (n\xe3o existe)"
                          : errno == EACCES ? " (sem permiss\xe3o de leitura)"
                                            : "")
                      << "\n";
        return nullptr;
    }
    std::cout << "*** Objeto: " << path << "\n";
    struct stat info;
    OBJ *model = nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        std::cout << "Fail!Erro de leitura!!!\n";
    } else {
        Fonte fonte;
        fonte.fd = fd;
        fonte.tamanho = static_cast<size_t>(info.st_size);
        LeitorObj reader(path, mipmaps, loaders, tolerant);
        try {
            model = reader.le(fonte, pedacosPara(fonte.tamanho, 0));
        } catch (...) {
            close(fd);
            throw;
        }
    }
    close(fd);
    return model;
}

} // namespace

OBJ *LeObjeto(const char *data, size_t size, const std::string &path, bool mipmaps,
              const Carregadores &loaders, int pedacos)
{
    return readFromMemory(data, size, path, mipmaps, loaders, pedacos, false);
}

OBJ *CarregaObjeto(const std::string &path, bool mipmaps)
{
    return readFile(path, mipmaps, CarregadoresPadrao(), false);
}

Carregadores CarregadoresTolerantes()
{
    return Carregadores{CarregaMateriaisTolerante, CarregaTexturaTolerante};
}

OBJ *LeObjetoTolerante(const char *data, size_t size, const std::string &path, bool mipmaps,
                       const Carregadores &loaders, int pedacos)
{
    return readFromMemory(data, size, path, mipmaps, loaders, pedacos, true);
}

OBJ *CarregaObjetoTolerante(const std::string &path, bool mipmaps)
{
    return readFile(path, mipmaps, CarregadoresTolerantes(), true);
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
