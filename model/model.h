// In-memory models of the model library: the shared types, the three registries (materials,
// textures, models), name lookups, releases and the small vector and string helpers.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// A position or a normal.
class VERT {
public:
    float x = 0, y = 0, z = 0;
};

struct TEXCOORD {
    float u, v;
    float w; // kept when the file gives it; drawing never uses it
};

// One polygon. Indices are zero-based and local to the mesh that holds the face.
struct FACE {
    int n = 0;                       // corners
    std::vector<int> vertexIndex;    // n entries
    std::vector<int> normalIndex;    // n entries, or empty when the file gave no normal numbers
    std::vector<int> texcoordIndex;  // n entries, or empty when the file gave no texture numbers
    int material = -1;               // index into gMaterials, -1 for none
};

struct MeshArrays;

// One named part of a model. displayList: -1 none, -2 deleted (no more lists for the model),
// 1..999 a compiled list, name + 1000 a list to record at the next draw.
struct MESH {
    std::string name;
    int displayList = -1;
    std::vector<VERT> vertices;
    std::vector<VERT> normals; // the file's normals, or one per face after GeraNormais
    std::vector<FACE> faces;
    std::vector<TEXCOORD> texcoords;
    // Drawing's own copy of the faces as large arrays, made at the first draw and again whenever
    // one of the vectors above is replaced or resized. After changing their values in place,
    // call updateMesh so that the next draw shows the change.
    std::shared_ptr<MeshArrays> drawArrays;
};

// One model (one OBJ file); owns its meshes.
struct OBJ {
    std::vector<MESH *> meshes;
    bool hasNormals = false;
    bool hasMaterials = false;
    int mark = -1;
};

// One material; colours are RGBA. Values the file leaves out keep OpenGL's material defaults.
struct MAT {
    std::string name;
    float ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    float specular[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float emission[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    int texture = -1;     // OpenGL name of the diffuse texture, -1 for none
    float shininess = 0;  // OpenGL specular exponent, 0 to 128
};

// One texture image; data lives only between decoding and upload.
struct TEX {
    std::string name;
    int channels = 0;
    int width = 0;
    int height = 0;
    unsigned int id = 0;
    unsigned char *data = nullptr;
};

// Largest images decoded (JPEG and PNG): beyond any texture size OpenGL accepts, and a bound
// on what a hostile header can make a decoder allocate.
const int IMAGE_MAX_SIDE = 16384;            // pixels
const long IMAGE_MAX_PIXELS = 8192L * 8192L; // pixels
// Whether an image of width x height pixels is past those limits; every decoder asks before it
// allocates for the image.
bool imageTooLarge(long width, long height);

// The registries own what they hold. Materials and textures are released together by
// LiberaMateriaisTexturas (textures.h). Every model a reader returns (CarregaObjeto, readObject and
// their tolerant forms) is registered in gObjects and belongs to it: release it with
// LiberaObjetos(model), or all of them with LiberaObjetos(nullptr), and never delete it yourself.
// Whatever is still registered when the program ends is freed then (memory only).
extern std::vector<MAT *> gMaterials;
extern std::vector<TEX *> gTextures;
extern std::vector<OBJ *> gObjects;

int IndiceMaterial(const std::string &name);
int IndiceTextura(const std::string &name);
MAT *BuscaMaterial(const std::string &name);

// Frees a model and its meshes (never materials, textures or OpenGL names). A registered model is
// taken off gObjects first, so nothing frees it again; for a model the program built itself
// (new OBJ), which no registry holds, this is the way to free it.
void LiberaObjeto(OBJ *model);
// Frees a registered model (null: every registered model); a model gObjects does not hold is
// left alone.
void LiberaObjetos(OBJ *model);

// The box around every vertex of every mesh of the model; false, the box left as it was, for a
// model without vertices.
bool objectBounds(const OBJ *model, VERT &minimum, VERT &maximum);

void Normaliza(VERT &v);
void ProdutoVetorial(const VERT &a, const VERT &b, VERT &out);
void NormalFace(const VERT &a, const VERT &b, const VERT &c, VERT &out);
void RotacionaZ(const VERT &src, VERT &dst, float degrees);
void RotacionaY(const VERT &src, VERT &dst, float degrees);
void RotacionaX(const VERT &src, VERT &dst, float degrees);

std::vector<std::string> Palavras(const std::string &text);
std::vector<std::string> Divide(const std::string &text, const std::string &separator);
// Reads one index token ended by '/', ' ' or the end of the text; -1 when the token is empty or
// longer than 9 characters (the whole token is consumed either way).
int LeIndice(const char **cursor, char *delimiter);

// The library's console report (what it read, warnings, refusals) goes to standard output unless
// the program names another stream; null turns it off. Set it before reading, not during.
//
// Its texts are Portuguese in the Windows-1252 code page. Where the user's locale is UTF-8 they
// are written in UTF-8 instead, the same words: the first of LC_ALL, LC_CTYPE and LANG that is set
// and not empty decides, read from the environment at each report (the library never changes the
// process's locale). Converting, bytes that already form UTF-8 (file and material names on a
// UTF-8 system) pass unchanged; every other byte above 127 is read as Windows-1252.
enum class ReportEncoding { windows1252, utf8 };
void setReportStream(std::ostream *stream);
// The same with the encoding fixed, whatever the environment says.
void setReportStream(std::ostream *stream, ReportEncoding encoding);
// The encoding the environment asks for now.
ReportEncoding encodingOfEnvironment();
// The stream the report goes to now, converting to UTF-8 where the encoding says so; a stream
// that drops everything when the report is off. Each output operation is converted whole, so a
// name is written in one.
std::ostream &reportStream();

// Reads a whole file into memory; false when it cannot be opened or read (or is not a file).
bool readWholeFile(const std::string &path, std::string &out);
