// Feeds arbitrary bytes to the tolerant OBJ reader from memory, read whole and split between
// threads, and holds it to the strict reading: a model the strict reader accepts must read the
// same way tolerantly, once the text is written the way the strict reading takes it (continued
// lines joined, a tab after a keyword made a blank). Held to a received model's limits, what it
// reads must be safe too, and within them. Material libraries come from a fixed text; textures
// are not loaded.
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/model/model_checks.h"
#include "model/draw.h"
#include "model/mtl.h"
#include "model/obj.h"
#include "model/textures.h"

namespace {

TEX *noTexture(const std::string &, bool) { return nullptr; }

// The same two materials both ways; the tolerant library skips the texture options.
void strictLibrary(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd t.jpg\n";
    readMaterials(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

void tolerantLibrary(const std::string &, const std::string &, bool)
{
    static const char kLibrary[] = "newmtl a\nKd 1 0 0\nnewmtl b\nmap_Kd -s 1 1 1 t.jpg\n";
    readMaterialsTolerant(kLibrary, sizeof kLibrary - 1, "", false, noTexture);
}

// The text as the strict reading would have to be given it to read what the tolerant reading
// reads: a backslash before a line break (or before "\r\n") joins the lines with a blank, and a
// tab that ends the keyword of "o", "v", "vn", "vt" or "f" becomes a blank.
std::string strictForm(const char *text, size_t size)
{
    std::string joined;
    joined.reserve(size);
    for (size_t i = 0; i < size; ++i) {
        if (text[i] == '\\' && i + 1 < size && text[i + 1] == '\n') {
            joined += ' ';
            ++i;
        } else if (text[i] == '\\' && i + 2 < size && text[i + 1] == '\r' &&
                   text[i + 2] == '\n') {
            joined += ' ';
            i += 2;
        } else {
            joined += text[i];
        }
    }
    for (size_t start = 0; start < joined.size();) {
        for (const char *keyword : {"o", "v", "vn", "vt", "f"}) {
            const size_t n = std::strlen(keyword);
            if (joined.compare(start, n, keyword) == 0 && start + n < joined.size() &&
                joined[start + n] == '\t')
                joined[start + n] = ' ';
        }
        const size_t nl = joined.find('\n', start);
        start = nl == std::string::npos ? joined.size() : nl + 1;
    }
    return joined;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    // Each reading starts from an empty material registry, so the material numbers compare.
    const std::string plain = strictForm(text, size);
    OBJ *strict = readObject(plain.data(), plain.size(), "fuzz/model.obj", false,
                             Loaders{strictLibrary, noTexture}, 1);
    LiberaMateriaisTexturas();
    const Loaders tolerant{tolerantLibrary, noTexture};
    OBJ *model = readObjectTolerant(text, size, "fuzz/model.obj", false, tolerant, 1);
    const size_t materials = gMaterials.size();
    LiberaMateriaisTexturas();
    OBJ *split = readObjectTolerant(text, size, "fuzz/model.obj", false, tolerant, 3);
    fuzzchecks::sameModel(model, split);
    LiberaMateriaisTexturas();
    static const ReadLimits received = receivedModelLimits("fuzz/model.obj");
    OBJ *limited = readObjectTolerant(text, size, "fuzz/model.obj", false, tolerant, received, 3);
    if (limited) {
        fuzzchecks::safeToCook(limited, gMaterials.size());
        fuzzchecks::withinLimits(limited, received);
    }
    if (strict)
        fuzzchecks::sameModel(strict, model, true);
    if (model) {
        fuzzchecks::safeToCook(model, materials);
        fuzzchecks::coordinatesInRange(model, OBJ_MAX_COORDINATE);
        EscalaObjeto(model, 1.5f);
        GeraNormaisObjeto(model);
    }
    LiberaObjetos(nullptr);
    LiberaMateriaisTexturas();
    return 0;
}
