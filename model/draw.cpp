// Drawing of meshes: materials and textures per face, normals per corner or per face, the faces
// sent in a few large batches; a mesh can be recorded once into a display list and replayed.
#include "model/draw.h"

#include <algorithm>

#include "common/gl.h"
#include "model/draw_batches.h"

char gDrawMode = 't';
bool gShowNormals = false;
float gNormalLength = 5;
bool gDrawFaceByFace = false;

namespace {

int gFrames = 0;
int gTimeNow = 0;    // ms since GLUT started
int gTimeLast = 0;   // ms since GLUT started, at the last update
float gFrameRate = 0;

const GLfloat branco[4] = {1, 1, 1, 1};
const int kPendingList = 1000; // displayList at or above: a list waiting to be recorded

bool isValidIndex(int index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) < size;
}

// The face's index at corner j, or -1 when the face has none there.
int cornerIndex(const std::vector<int> &indices, int j)
{
    return j < static_cast<int>(indices.size()) ? indices[j] : -1;
}

} // namespace

namespace {

// A face's material, or null: an index left over after the registry was emptied counts as none.
const MAT *materialOf(int index)
{
    return isValidIndex(index, gMaterials.size()) ? gMaterials[index] : nullptr;
}

// The texture a face is drawn with: the caller's for every face, else its material's.
int textureOf(int texture, const MAT *material)
{
    return texture != -1 ? texture : material ? material->texture : -1;
}

// Sets the face's material colours, unless the last face set the same ones already.
void setMaterial(const MAT *material, const MAT *&lastSet)
{
    if (!material || material == lastSet)
        return;
    glMaterialfv(GL_FRONT, GL_AMBIENT, material->ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE,
                 material->texture != -1 && gDrawMode == 't' ? branco : material->diffuse);
    glMaterialfv(GL_FRONT, GL_SPECULAR, material->specular);
    glMaterialfv(GL_FRONT, GL_EMISSION, material->emission);
    glMaterialf(GL_FRONT, GL_SHININESS, material->shininess);
    lastSet = material;
}

// Texturing on with the face's texture bound, or off, as the face needs.
void setTexture(int faceTexture, int &bound)
{
    if (faceTexture != -1 && gDrawMode == 't') {
        glEnable(GL_TEXTURE_2D);
        if (faceTexture != bound) {
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(faceTexture));
            bound = faceTexture;
        }
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

// Each face its own primitive, its normal lines after it: for meshes whose faces lean on GL
// state from before them, and while normals are shown.
void drawFaceByFace(MESH *mesh, bool cornerNormals, int texture)
{
    const GLenum primitive = gDrawMode == 'w' ? GL_LINE_LOOP : GL_POLYGON;
    const MAT *lastMaterial = nullptr;
    int bound = -1;
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
        const FACE &face = mesh->faces[i];
        // Normals read from the file may be fewer than the faces: such a face keeps the last.
        if (!cornerNormals && i < mesh->normals.size()) {
            const VERT &nv = mesh->normals[i];
            glNormal3f(nv.x, nv.y, nv.z);
        }
        const MAT *material = materialOf(face.material);
        setMaterial(material, lastMaterial);
        const int faceTexture = textureOf(texture, material);
        setTexture(faceTexture, bound);

        const int corners = std::min(face.n, static_cast<int>(face.vertexIndex.size()));
        glBegin(primitive);
        for (int j = 0; j < corners; ++j) {
            const int v = face.vertexIndex[j];
            if (!isValidIndex(v, mesh->vertices.size()))
                continue;
            if (cornerNormals) {
                const int n = cornerIndex(face.normalIndex, j);
                if (isValidIndex(n, mesh->normals.size()))
                    glNormal3f(mesh->normals[n].x, mesh->normals[n].y, mesh->normals[n].z);
            }
            if (faceTexture != -1 && !mesh->texcoords.empty()) {
                const int t = cornerIndex(face.texcoordIndex, j);
                if (isValidIndex(t, mesh->texcoords.size()))
                    glTexCoord2f(mesh->texcoords[t].u, mesh->texcoords[t].v);
            }
            glVertex3f(mesh->vertices[v].x, mesh->vertices[v].y, mesh->vertices[v].z);
        }
        glEnd();

        if (gShowNormals && cornerNormals) {
            glDisable(GL_TEXTURE_2D);
            glBegin(GL_LINES);
            for (int j = 0; j < corners; ++j) {
                const int v = face.vertexIndex[j];
                const int n = cornerIndex(face.normalIndex, j);
                if (!isValidIndex(v, mesh->vertices.size()) ||
                    !isValidIndex(n, mesh->normals.size()))
                    continue;
                const VERT &p = mesh->vertices[v], &nv = mesh->normals[n];
                glVertex3f(p.x, p.y, p.z);
                glVertex3f(p.x + gNormalLength * nv.x, p.y + gNormalLength * nv.y,
                           p.z + gNormalLength * nv.z);
            }
            glEnd();
            if (faceTexture != -1 && gDrawMode == 't')
                glEnable(GL_TEXTURE_2D);
        }
    }
}

// True when every run drawn with a texture names a texture coordinate at each corner, or the
// mesh has none at all (then every corner takes the current one, as face by face).
bool texcoordsResolved(const MeshArrays &arrays, const std::vector<MeshRun> &runs, int texture)
{
    if (!arrays.hasTexcoords || gDrawMode != 't')
        return true;
    for (const MeshRun &run : runs)
        if (!run.texcoordsComplete && textureOf(texture, materialOf(run.material)) != -1)
            return false;
    return true;
}

// The mesh as a few large draws: one per run of faces with one material. False when the mesh
// must be drawn face by face.
bool drawBatched(MESH *mesh, bool cornerNormals, int texture)
{
    if (gShowNormals && cornerNormals)
        return false;
    const bool outlines = gDrawMode == 'w';
    const MeshArrays &arrays = meshArrays(mesh, cornerNormals, outlines);
    const std::vector<MeshRun> &runs = outlines ? arrays.segmentRuns : arrays.triangleRuns;
    if (!arrays.drawable || !texcoordsResolved(arrays, runs, texture))
        return false;
    const std::vector<unsigned> &indices = outlines ? arrays.segments : arrays.triangles;

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, arrays.positions.data());
    if (arrays.hasNormals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, arrays.normals.data());
    } else {
        glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (arrays.hasTexcoords) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, arrays.texcoords.data());
    } else {
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glDisableClientState(GL_COLOR_ARRAY);

    const MAT *lastMaterial = nullptr;
    int bound = -1;
    int lastTexcoord = -1;
    for (const MeshRun &run : runs) {
        const MAT *material = materialOf(run.material);
        setMaterial(material, lastMaterial);
        const int faceTexture = textureOf(texture, material);
        setTexture(faceTexture, bound);
        if (faceTexture != -1 && run.lastTexcoord != -1)
            lastTexcoord = run.lastTexcoord;
        if (run.count > 0)
            glDrawElements(outlines ? GL_LINES : GL_TRIANGLES, static_cast<GLsizei>(run.count),
                           GL_UNSIGNED_INT, indices.data() + run.first);
    }
    glPopClientAttrib();
    // What face-by-face drawing leaves current, for whatever is drawn next.
    if (arrays.finalNormal != -1) {
        const VERT &n = mesh->normals[arrays.finalNormal];
        glNormal3f(n.x, n.y, n.z);
    }
    if (lastTexcoord != -1)
        glTexCoord2f(mesh->texcoords[lastTexcoord].u, mesh->texcoords[lastTexcoord].v);
    return true;
}

} // namespace

void DesenhaMesh(MESH *mesh, bool colorMaterialOff, bool cornerNormals, int texture)
{
    if (!mesh)
        return;
    bool recording = false;
    if (mesh->displayList >= kPendingList) {
        glNewList(mesh->displayList - kPendingList, GL_COMPILE_AND_EXECUTE);
        recording = true;
    } else if (mesh->displayList >= 0) {
        glCallList(mesh->displayList);
        return;
    }
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    if (colorMaterialOff)
        glDisable(GL_COLOR_MATERIAL);
    if (gDrawFaceByFace || !drawBatched(mesh, cornerNormals, texture))
        drawFaceByFace(mesh, cornerNormals, texture);
    glPopAttrib();
    if (recording) {
        glEndList();
        mesh->displayList -= kPendingList;
    }
}

void updateMesh(MESH *mesh)
{
    if (mesh)
        mesh->drawArrays.reset();
}

void DesenhaObjeto(OBJ *model)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes)
        DesenhaMesh(mesh, true, true, -1);
}

void ModoDesenho(char mode)
{
    if (mode == 's' || mode == 't' || mode == 'w')
        gDrawMode = mode;
}

void MostraNormais(bool show)
{
    gShowNormals = show;
}

void GeraNormais(MESH *mesh)
{
    if (!mesh)
        return;
    mesh->normals.assign(mesh->faces.size(), VERT());
    mesh->drawArrays.reset(); // the same storage may hold the new normals
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
        const FACE &face = mesh->faces[i];
        if (face.vertexIndex.size() < 3)
            continue;
        const int a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        const size_t count = mesh->vertices.size();
        if (!isValidIndex(a, count) || !isValidIndex(b, count) || !isValidIndex(c, count))
            continue;
        NormalFace(mesh->vertices[a], mesh->vertices[b], mesh->vertices[c], mesh->normals[i]);
    }
}

void GeraNormaisObjeto(OBJ *model)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes)
        GeraNormais(mesh);
}

void CriaListas(OBJ *model)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes) {
        if (mesh->displayList >= kPendingList)
            continue; // already waiting for its recording
        if (mesh->displayList == -1) {
            GLuint name = glGenLists(1);
            // Names from 1000 on would read as pending recordings: such a mesh draws directly.
            if (name == 0 || name >= static_cast<GLuint>(kPendingList)) {
                if (name != 0)
                    glDeleteLists(name, 1);
                continue;
            }
            mesh->displayList = static_cast<int>(name);
        }
        if (mesh->displayList >= 0)
            mesh->displayList += kPendingList;
    }
}

void CriaListasObjetos(OBJ *model)
{
    if (!model) {
        for (OBJ *m : gObjects)
            CriaListasObjetos(m);
        return;
    }
    if (!model->meshes.empty() && model->meshes[0]->displayList == -2)
        return;
    CriaListas(model);
}

void ApagaListas(OBJ *model)
{
    if (!model)
        return;
    for (MESH *mesh : model->meshes) {
        int name = mesh->displayList >= kPendingList ? mesh->displayList - kPendingList
                                                     : mesh->displayList;
        // A name waiting for its recording was generated too: give it back as well.
        if (name > 0)
            glDeleteLists(static_cast<GLuint>(name), 1);
        mesh->displayList = -2;
    }
}

void TextoBitmap(void *font, const char *text)
{
    if (!text)
        return;
    for (const char *c = text; *c; ++c)
        glutBitmapCharacter(font, static_cast<unsigned char>(*c));
}

void Texto2D(float x, float y, const char *text)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, 1, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(0, 0, 0);
    glRasterPos2f(x, y);
    TextoBitmap(GLUT_BITMAP_9_BY_15, text);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

float CalculaFPS()
{
    ++gFrames;
    gTimeNow = glutGet(GLUT_ELAPSED_TIME);
    const int elapsed = gTimeNow - gTimeLast;
    if (elapsed > 1000) {
        gFrameRate = gFrames * 1000.0f / elapsed;
        gTimeLast = gTimeNow;
        gFrames = 0;
    }
    return gFrameRate;
}
