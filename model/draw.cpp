// Drawing of meshes: materials and textures per face, normals per corner or per face; a mesh
// can be recorded once into a display list and replayed.
#include "model/draw.h"

#include <algorithm>

#include "common/gl.h"

char gDrawMode = 't';
bool gShowNormals = false;
float gNormalLength = 5;

namespace {

int gFrames = 0;
int gTimeNow = 0;    // ms since GLUT started
int gTimeLast = 0;   // ms since GLUT started, at the last update
float gFrameRate = 0;

const GLfloat kBranco[4] = {1, 1, 1, 1};
const int kPendingList = 1000; // displayList at or above: a list waiting to be recorded

bool valido(int index, size_t size)
{
    return index >= 0 && static_cast<size_t>(index) < size;
}

// The face's index at corner j, or -1 when the face has none there.
int indiceCanto(const std::vector<int> &indices, int j)
{
    return j < static_cast<int>(indices.size()) ? indices[j] : -1;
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
    const GLenum primitive = gDrawMode == 'w' ? GL_LINE_LOOP : GL_POLYGON;
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glDisable(GL_TEXTURE_2D);
    if (colorMaterialOff)
        glDisable(GL_COLOR_MATERIAL);

    int lastTexture = -1;
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
        const FACE &face = mesh->faces[i];
        // Normals read from the file may be fewer than the faces: such a face keeps the last.
        if (!cornerNormals && i < mesh->normals.size()) {
            const VERT &nv = mesh->normals[i];
            glNormal3f(nv.x, nv.y, nv.z);
        }
        // A material index left over after the registry was emptied counts as no material.
        const MAT *material =
            valido(face.material, gMaterials.size()) ? gMaterials[face.material] : nullptr;
        if (material) {
            glMaterialfv(GL_FRONT, GL_AMBIENT, material->ambient);
            glMaterialfv(GL_FRONT, GL_DIFFUSE,
                         material->texture != -1 && gDrawMode == 't' ? kBranco : material->diffuse);
            glMaterialfv(GL_FRONT, GL_SPECULAR, material->specular);
            glMaterialfv(GL_FRONT, GL_EMISSION, material->emission);
            glMaterialf(GL_FRONT, GL_SHININESS, material->shininess);
        }
        int faceTexture = texture != -1 ? texture : material ? material->texture : -1;
        if (faceTexture == -1 && lastTexture != -1)
            glDisable(GL_TEXTURE_2D);
        if (faceTexture != -1 && faceTexture != lastTexture && gDrawMode == 't') {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(faceTexture));
        }

        const int corners = std::min(face.n, static_cast<int>(face.vertexIndex.size()));
        glBegin(primitive);
        for (int j = 0; j < corners; ++j) {
            const int v = face.vertexIndex[j];
            if (!valido(v, mesh->vertices.size()))
                continue;
            if (cornerNormals) {
                const int n = indiceCanto(face.normalIndex, j);
                if (valido(n, mesh->normals.size()))
                    glNormal3f(mesh->normals[n].x, mesh->normals[n].y, mesh->normals[n].z);
            }
            if (faceTexture != -1 && !mesh->texcoords.empty()) {
                const int t = indiceCanto(face.texcoordIndex, j);
                if (valido(t, mesh->texcoords.size()))
                    glTexCoord2f(mesh->texcoords[t].u, mesh->texcoords[t].v);
            }
            glVertex3f(mesh->vertices[v].x, mesh->vertices[v].y, mesh->vertices[v].z);
        }
        glEnd();

        glDisable(GL_TEXTURE_2D);
        if (gShowNormals && cornerNormals) {
            glBegin(GL_LINES);
            for (int j = 0; j < corners; ++j) {
                const int v = face.vertexIndex[j];
                const int n = indiceCanto(face.normalIndex, j);
                if (!valido(v, mesh->vertices.size()) || !valido(n, mesh->normals.size()))
                    continue;
                const VERT &p = mesh->vertices[v], &nv = mesh->normals[n];
                glVertex3f(p.x, p.y, p.z);
                glVertex3f(p.x + gNormalLength * nv.x, p.y + gNormalLength * nv.y,
                           p.z + gNormalLength * nv.z);
            }
            glEnd();
        }
        if (faceTexture != -1 && gDrawMode == 't')
            glEnable(GL_TEXTURE_2D);
        lastTexture = faceTexture;
    }
    glPopAttrib();
    if (recording) {
        glEndList();
        mesh->displayList -= kPendingList;
    }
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
    for (size_t i = 0; i < mesh->faces.size(); ++i) {
        const FACE &face = mesh->faces[i];
        if (face.vertexIndex.size() < 3)
            continue;
        const int a = face.vertexIndex[0], b = face.vertexIndex[1], c = face.vertexIndex[2];
        const size_t count = mesh->vertices.size();
        if (!valido(a, count) || !valido(b, count) || !valido(c, count))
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
