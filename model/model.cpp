// Registries, lookups, releases and helpers shared by the readers and the drawing.
#include "model/model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <sys/stat.h>

#include "common/outside_file.h"

std::vector<MAT *> gMaterials;
std::vector<TEX *> gTextures;
std::vector<OBJ *> gObjects;

namespace {

std::ostream *gReportStream = &std::cout;
// -1: the report's encoding follows the environment; else a ReportEncoding fixed by the program.
int gFixedEncoding = -1;

// A model and its meshes; the registry is the caller's business.
void deleteObject(OBJ *model)
{
    for (MESH *mesh : model->meshes)
        delete mesh;
    delete model;
}

// Frees what is still registered when the process ends (memory only: the OpenGL context is
// gone by then). Defined after the registries, so it runs before they are destroyed.
struct RegistryCleanup {
    ~RegistryCleanup()
    {
        std::vector<OBJ *> models;
        models.swap(gObjects);
        for (OBJ *model : models)
            deleteObject(model);
        for (MAT *m : gMaterials)
            delete m;
        gMaterials.clear();
        for (TEX *t : gTextures) {
            delete[] t->data;
            delete t;
        }
        gTextures.clear();
    }
} gRegistryCleanup;

const float kDegToRad = 3.1415926f / 180.0f;

} // namespace

int IndiceMaterial(const std::string &name)
{
    for (size_t i = 0; i < gMaterials.size(); ++i)
        if (gMaterials[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

int IndiceTextura(const std::string &name)
{
    for (size_t i = 0; i < gTextures.size(); ++i)
        if (gTextures[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

MAT *BuscaMaterial(const std::string &name)
{
    int i = IndiceMaterial(name);
    return i < 0 ? nullptr : gMaterials[i];
}

void LiberaObjeto(OBJ *model)
{
    if (!model)
        return;
    // Left in the registry, the model would be freed a second time by LiberaObjetos(nullptr)
    // or at exit.
    auto registered = std::find(gObjects.begin(), gObjects.end(), model);
    if (registered != gObjects.end())
        gObjects.erase(registered);
    deleteObject(model);
}

void LiberaObjetos(OBJ *model)
{
    if (!model) {
        std::vector<OBJ *> models;
        models.swap(gObjects);
        for (OBJ *m : models)
            deleteObject(m);
        return;
    }
    // A model that is not registered is left alone: we cannot know whether it is still alive.
    auto registered = std::find(gObjects.begin(), gObjects.end(), model);
    if (registered == gObjects.end())
        return;
    gObjects.erase(registered);
    deleteObject(model);
}

void Normaliza(VERT &v)
{
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0)
        return;
    v.x /= length;
    v.y /= length;
    v.z /= length;
}

void ProdutoVetorial(const VERT &a, const VERT &b, VERT &out)
{
    VERT r;
    r.x = a.y * b.z - a.z * b.y;
    r.y = a.z * b.x - a.x * b.z;
    r.z = a.x * b.y - a.y * b.x;
    out = r;
}

void NormalFace(const VERT &a, const VERT &b, const VERT &c, VERT &out)
{
    VERT e1, e2;
    e1.x = a.x - b.x;
    e1.y = a.y - b.y;
    e1.z = a.z - b.z;
    e2.x = c.x - b.x;
    e2.y = c.y - b.y;
    e2.z = c.z - b.z;
    ProdutoVetorial(e2, e1, out);
    Normaliza(out);
}

void RotacionaZ(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = c * src.x + s * src.y;
    dst.y = c * src.y - s * src.x;
    dst.z = src.z;
}

void RotacionaY(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = c * src.x - s * src.z;
    dst.y = src.y;
    dst.z = c * src.z + s * src.x;
}

void RotacionaX(const VERT &src, VERT &dst, float degrees)
{
    float r = degrees * kDegToRad, c = std::cos(r), s = std::sin(r);
    dst.x = src.x;
    dst.y = c * src.y + s * src.z;
    dst.z = c * src.z - s * src.y;
}

std::vector<std::string> Palavras(const std::string &text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

std::vector<std::string> Divide(const std::string &text, const std::string &separator)
{
    std::vector<std::string> pieces;
    std::string rest = text;
    for (;;) {
        size_t at = separator.empty() ? std::string::npos : rest.find(separator);
        if (at == std::string::npos || at == 0) {
            pieces.push_back(rest);
            return pieces;
        }
        pieces.push_back(rest.substr(0, at));
        rest = rest.substr(at + separator.size());
    }
}

int LeIndice(const char **cursor, char *delimiter)
{
    char buffer[10];
    int copied = 0;
    bool tooLong = false;
    const char *p = *cursor;
    for (; *p && *p != '/' && *p != ' '; ++p) {
        if (copied < 9)
            buffer[copied++] = *p;
        else
            tooLong = true;
    }
    buffer[copied] = '\0';
    if (*p == '/' || *p == ' ') {
        *delimiter = *p;
        ++p;
    }
    *cursor = p;
    if (copied == 0 || tooLong)
        return -1;
    return std::atoi(buffer);
}

bool readWholeFile(const std::string &path, std::string &out)
{
    std::string why;
    return readOutsideFile(path, out, why);
}

namespace {

// Whether a locale name (language_TERRITORY.codeset@modifier) names UTF-8 as its codeset.
bool namesUtf8(const char *locale)
{
    const char *dot = std::strchr(locale, '.');
    if (!dot)
        return false;
    std::string codeset(dot + 1, std::strcspn(dot + 1, "@"));
    for (char &c : codeset)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return codeset == "utf-8" || codeset == "utf8";
}

// The Unicode code points of Windows-1252's bytes 0x80 to 0x9f; the five it leaves undefined
// stand for the C1 controls of the same number, as browsers read them.
const char16_t kWindows1252[32] = {
    0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
    0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178,
};

void appendUtf8(std::string &out, unsigned code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xe0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// The length of the UTF-8 sequence at p (at most end - p bytes), or 0 when none starts there
// (RFC 3629: no overlong forms, no surrogates, nothing past U+10FFFF).
size_t utf8SequenceLength(const unsigned char *p, const unsigned char *end)
{
    const unsigned char b = *p;
    size_t length;
    unsigned char low = 0x80, high = 0xbf; // the second byte's range
    if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        low = b == 0xe0 ? 0xa0 : 0x80;
        high = b == 0xed ? 0x9f : 0xbf;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        low = b == 0xf0 ? 0x90 : 0x80;
        high = b == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < length || p[1] < low || p[1] > high)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if (p[k] < 0x80 || p[k] > 0xbf)
            return 0;
    return length;
}

// Writes the report's Windows-1252 bytes into another stream buffer as UTF-8. Each write is
// converted on its own and passed on at once, so nothing waits in here and the report stays in
// order with what the program writes to the same stream directly.
class Utf8Buffer : public std::streambuf {
public:
    void bind(std::streambuf *out) { out_ = out; }

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn(const char *s, std::streamsize n) override
    {
        const unsigned char *p = reinterpret_cast<const unsigned char *>(s), *end = p + n;
        converted_.clear();
        while (p < end) {
            // In pieces, so that a long name costs no more memory than a short one.
            if (converted_.size() >= PIECE_BYTES && !passOn())
                return 0;
            if (*p < 0x80) {
                converted_ += static_cast<char>(*p++);
            } else if (const size_t length = utf8SequenceLength(p, end)) {
                converted_.append(reinterpret_cast<const char *>(p), length);
                p += length;
            } else {
                appendUtf8(converted_, *p < 0xa0 ? kWindows1252[*p - 0x80] : *p);
                ++p;
            }
        }
        return passOn() ? n : 0;
    }

    int sync() override { return out_ ? out_->pubsync() : -1; }

private:
    static const size_t PIECE_BYTES = 4096;

    // Writes what is converted so far; false when the stream takes less.
    bool passOn()
    {
        const std::streamsize size = static_cast<std::streamsize>(converted_.size());
        const bool written = out_ && out_->sputn(converted_.data(), size) == size;
        converted_.clear();
        return written;
    }

    std::streambuf *out_ = nullptr;
    std::string converted_;
};

// A stream that converts the report: its own buffer, bound at each report to the stream the
// report goes to, with that stream's formatting.
struct Utf8Stream {
    Utf8Buffer buffer;
    std::ostream stream{&buffer};

    std::ostream &over(std::ostream &target)
    {
        buffer.bind(target.rdbuf());
        stream.clear();
        stream.flags(target.flags());
        stream.precision(target.precision());
        stream.fill(target.fill());
        if (stream.getloc() != target.getloc())
            stream.imbue(target.getloc());
        return stream;
    }
};

// Set once this thread's own report stream is destroyed (at the end of the thread; for the main
// thread, at exit, before the exit handlers run, which may still write the report).
thread_local bool tStreamGone = false;

struct ThreadStream {
    Utf8Stream utf8;
    ~ThreadStream() { tStreamGone = true; }
};

// The converting stream of the calling thread, over target.
std::ostream &utf8Over(std::ostream &target)
{
    if (!tStreamGone) {
        thread_local ThreadStream own;
        return own.utf8.over(target);
    }
    static Utf8Stream *const afterItsEnd = new Utf8Stream; // never destroyed
    return afterItsEnd->over(target);
}

} // namespace

ReportEncoding encodingOfEnvironment()
{
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return namesUtf8(value) ? ReportEncoding::utf8 : ReportEncoding::windows1252;
    }
    return ReportEncoding::windows1252;
}

bool objectBounds(const OBJ *model, VERT &minimum, VERT &maximum)
{
    bool any = false;
    if (!model)
        return false;
    for (const MESH *mesh : model->meshes)
        for (const VERT &v : mesh->vertices) {
            if (!any) {
                minimum = maximum = v;
                any = true;
            }
            minimum.x = std::fmin(minimum.x, v.x);
            minimum.y = std::fmin(minimum.y, v.y);
            minimum.z = std::fmin(minimum.z, v.z);
            maximum.x = std::fmax(maximum.x, v.x);
            maximum.y = std::fmax(maximum.y, v.y);
            maximum.z = std::fmax(maximum.z, v.z);
        }
    return any;
}

void setReportStream(std::ostream *stream)
{
    gReportStream = stream;
    gFixedEncoding = -1;
}

void setReportStream(std::ostream *stream, ReportEncoding encoding)
{
    gReportStream = stream;
    gFixedEncoding = static_cast<int>(encoding);
}

std::ostream &reportStream()
{
    // Without a buffer every write fails quietly and goes nowhere.
    static std::ostream off(nullptr);
    if (!gReportStream || !gReportStream->rdbuf())
        return gReportStream ? *gReportStream : off;
    const ReportEncoding encoding =
        gFixedEncoding < 0 ? encodingOfEnvironment() : static_cast<ReportEncoding>(gFixedEncoding);
    if (encoding == ReportEncoding::windows1252)
        return *gReportStream;
    return utf8Over(*gReportStream);
}

bool imageTooLarge(long width, long height)
{
    return width > IMAGE_MAX_SIDE || height > IMAGE_MAX_SIDE || width * height > IMAGE_MAX_PIXELS;
}
