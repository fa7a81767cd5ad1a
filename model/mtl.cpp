// MTL reading: one material per "newmtl", the first definition of a name wins.
#include "model/mtl.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <unordered_set>

#include "common/outside_file.h"

#include "model/names.h"
#include "model/textures.h"

namespace {

enum class Values { complete, tooFew, invalid };

// Reads count numbers from words 1..count into out as atof reads them. Nothing changes when the
// line has fewer values than the keyword needs, or when one of them is no finite float: atof
// reads "nan" and "inf", and a number past the largest float becomes an infinity, none of which
// may reach OpenGL's lighting.
Values readNumbers(const std::vector<std::string> &words, size_t count, float *out)
{
    if (words.size() < count + 1)
        return Values::tooFew;
    float values[3];
    for (size_t i = 0; i < count; ++i) {
        values[i] = static_cast<float>(std::atof(words[i + 1].c_str()));
        if (!std::isfinite(values[i]))
            return Values::invalid;
    }
    std::memcpy(out, values, count * sizeof(float));
    return Values::complete;
}

void reportIgnoredLine(const std::string &line, Values why)
{
    reportStream() << (why == Values::tooFew ? "Linha incompleta ignorada"
                                             : "Valor inv\xe1lido ignorado")
                   << " no arquivo de materiais: " << line << "\n";
}

void reportIncompleteLine(const std::string &line) { reportIgnoredLine(line, Values::tooFew); }

MAT *newMaterial()
{
    MAT *m = new (std::nothrow) MAT;
    if (!m) {
        reportStream() << "Sem mem\xf3ria para novo material!" << std::flush;
        std::getchar(); // returns at once when standard input is closed
        std::exit(1);
    }
    return m;
}

bool isNumber(const std::string &word)
{
    char *stop = nullptr;
    std::strtod(word.c_str(), &stop);
    return stop != word.c_str() && *stop == '\0';
}

// The line from its word k on, without the blanks after it: a name that may hold blanks.
std::string fromWord(const std::string &line, size_t k)
{
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t at = 0;
    for (size_t i = 0;; ++i) {
        while (at < line.size() && blank(line[at]))
            ++at;
        if (i == k)
            break;
        while (at < line.size() && !blank(line[at]))
            ++at;
    }
    size_t end = line.size();
    while (end > at && blank(line[end - 1]))
        --end;
    return line.substr(at, end - at);
}

// The word where the file name of a "map_Kd" line read the tolerant way starts: the first word
// after the texture options, each option with the values it takes; 0 when the line ends before
// it. A word that starts with '-' but is no option is taken for the file name.
size_t textureFileWord(const std::vector<std::string> &words)
{
    struct Option {
        const char *name;
        size_t least, most; // values it takes
    };
    static const Option kOptions[] = {
        {"-blendu", 1, 1}, {"-blendv", 1, 1}, {"-bm", 1, 1},      {"-boost", 1, 1},
        {"-cc", 1, 1},     {"-clamp", 1, 1},  {"-imfchan", 1, 1}, {"-texres", 1, 1},
        {"-type", 1, 1},   {"-mm", 1, 2},     {"-o", 1, 3},       {"-s", 1, 3},
        {"-t", 1, 3},
    };
    size_t i = 1;
    while (i < words.size()) {
        const Option *option = nullptr;
        for (const Option &o : kOptions)
            if (words[i] == o.name)
                option = &o;
        if (!option)
            return i;
        ++i;
        // Optional values are numbers: the first word that is not one is the file name.
        for (size_t k = 0; k < option->most && i < words.size(); ++k, ++i)
            if (k >= option->least && !isNumber(words[i]))
                break;
    }
    return 0;
}

// Reads a library; with left (loadMaterialsWithin), under what the reading's limits leave.
void readLibrary(const char *data, size_t size, const std::string &directory, bool mipmaps,
                 TEX *(*texture)(const std::string &path, bool mipmaps), bool tolerant,
                 ReadLimits *left)
{
    MAT *current = nullptr;
    // The names in gMaterials, so that each "newmtl" costs one lookup however many there are.
    std::unordered_set<std::string> names;
    for (const MAT *m : gMaterials)
        names.insert(m->name);
    const char *p = data, *end = data + size;
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p));
        const char *lineEnd = nl ? nl : end;
        std::string line(p, lineEnd);
        p = nl ? nl + 1 : end;

        std::vector<std::string> words = Palavras(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        const std::string &key = words[0];
        if (key == "newmtl") {
            current = nullptr;
            if (words.size() < 2) {
                reportIncompleteLine(line);
                continue;
            }
            // Exporters write names with blanks: the tolerant reading takes the rest of the line.
            const std::string name = tolerant ? fromWord(line, 1) : words[1];
            if (!names.insert(name).second)
                continue; // the first definition of a name wins; skip this one's properties
            if (left && left->maxMaterials == 0) {
                reportStream() << "Aviso! Limite de materiais atingido: " << name
                               << " e os seguintes ficam de fora.\n";
                break;
            }
            if (left)
                --left->maxMaterials;
            current = newMaterial();
            current->name = name;
            current->emission[0] = current->emission[1] = current->emission[2] = 0;
            current->texture = -1;
            gMaterials.push_back(current);
            continue;
        }
        if (!current)
            continue;
        if (key == "Ka" || key == "Kd" || key == "Ks") {
            float rgb[3];
            const Values read = readNumbers(words, 3, rgb);
            if (read != Values::complete) {
                reportIgnoredLine(line, read);
                continue;
            }
            float *target = key == "Ka" ? current->ambient
                            : key == "Kd" ? current->diffuse
                                          : current->specular;
            std::memcpy(target, rgb, sizeof rgb);
        } else if (key == "Ns") {
            if (words.size() < 2) {
                reportIncompleteLine(line);
                continue;
            }
            const double exponent = std::atof(words[1].c_str()) / 1000 * 128;
            if (!std::isfinite(exponent)) {
                reportIgnoredLine(line, Values::invalid);
                continue;
            }
            // OpenGL refuses an exponent outside 0 to 128 and keeps the one set before, the
            // last material's: past the ends of the MTL range, the nearest end.
            current->shininess = static_cast<float>(std::min(std::max(exponent, 0.0), 128.0));
        } else if (key == "d") {
            float alpha;
            const Values read = readNumbers(words, 1, &alpha);
            if (read != Values::complete) {
                reportIgnoredLine(line, read);
                continue;
            }
            current->ambient[3] = current->diffuse[3] = current->specular[3] = alpha;
        } else if (key == "map_Kd") {
            const size_t word = tolerant ? textureFileWord(words) : 1;
            const std::string file =
                word == 0 || word >= words.size() ? std::string()
                : tolerant                        ? fromWord(line, word)
                                                  : words[word];
            // Resolved before the texture loader sees it, which takes paths as they are.
            const std::string path =
                tolerant ? resolvePath(directory, tolerantFileName(file)) : directory + file;
            if (file.empty() || path == directory) {
                reportIncompleteLine(line);
                continue;
            }
            reportStream() << "++++++++++++++++++++++" << directory << file << "\n";
            if (left && liesOutside(*left, path)) {
                reportStream() << "Aviso! Textura " << file
                               << " fora da pasta do modelo: o material fica sem textura.\n";
                continue;
            }
            TEX *t = left && texture == loadTextureTolerant ? loadTextureWithin(path, mipmaps, *left)
                                                            : texture(path, mipmaps);
            if (t)
                current->texture = static_cast<int>(t->id);
        }
    }
}

} // namespace

void readMaterials(const char *data, size_t size, const std::string &directory, bool mipmaps,
                   TEX *(*texture)(const std::string &path, bool mipmaps))
{
    readLibrary(data, size, directory, mipmaps, texture, false, nullptr);
}

void CarregaMateriais(const std::string &file, const std::string &directory, bool mipmaps)
{
    std::string bytes;
    if (!readWholeFile(directory + file, bytes)) {
        reportStream() << "Erro na leitura do arquivo de materiais!\n";
        return;
    }
    readMaterials(bytes.data(), bytes.size(), directory, mipmaps, CarregaTextura);
}

void readMaterialsTolerant(const char *data, size_t size, const std::string &directory,
                           bool mipmaps, TEX *(*texture)(const std::string &path, bool mipmaps))
{
    readLibrary(data, size, directory, mipmaps, texture, true, nullptr);
}

void loadMaterialsTolerant(const std::string &file, const std::string &directory, bool mipmaps)
{
    std::string bytes;
    if (!readWholeFile(resolvePath(directory, tolerantFileName(file)), bytes)) {
        reportStream() << "Erro na leitura do arquivo de materiais!\n";
        return;
    }
    readMaterialsTolerant(bytes.data(), bytes.size(), directory, mipmaps, loadTextureTolerant);
}

void loadMaterialsWithin(const std::string &file, const std::string &directory, bool mipmaps,
                         ReadLimits &left)
{
    const std::string path = resolvePath(directory, tolerantFileName(file));
    std::string bytes, why;
    std::uint64_t size = 0;
    const int fd =
        openModelFile(left, path, size, why, std::min(OUTSIDE_FILE_LIMIT, left.maxFileBytes));
    if (fd < 0 && errno == EXDEV) {
        reportStream() << "Aviso! Biblioteca de materiais " << file
                       << " fora da pasta do modelo: n\xe3o \xe9 lida.\n";
        return;
    }
    if (fd < 0 || !readOutsideDescriptor(fd, size, bytes, why, size)) {
        reportStream() << "Erro na leitura do arquivo de materiais!\n";
        return;
    }
    left.maxFileBytes -= bytes.size();
    readLibrary(bytes.data(), bytes.size(), directory, mipmaps, loadTextureTolerant, true, &left);
}
