// modelview: a small viewer for the model library. It shows an OBJ model lit and textured and
// turns it with the mouse, read the tolerant way unless --strict asks for the library's strict
// reading; with --drop it cooks the model into a mesh body (the hull of all its vertices, or
// with --static a triangle mesh of its faces) and lets it fall onto the ground, drawn the way the
// game draws its bodies, with the cooked shape behind the model. Frames are paced like the game's;
// F1 shows their rate. --up z (or x) stands a model made with that axis up upright.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/hud.h"
#include "common/pacing.h"
#include "common/gl.h"
#include "common/glut_options.h"
#include "mesh/mesh.h"
#include "model/draw.h"
#include "mesh/model_list.h"
#include "model/obj.h"
#include "model/up_axis.h"
#include "physics/scene.h"
#include "render/actors.h"

namespace {

const char kUsage[] =
    "usage: modelview [--strict] [--up y|z|x] FILE.obj [GLUT options]\n"
    "       modelview [--strict] [--up y|z|x] --drop FILE.obj [--static] [GLUT options]\n"
    "       modelview --help\n"
    "--up: the file's axis that points up (default y, as OBJ and glTF have it)\n"
    "keys: t textured, s solid, w outlines, n normals on/off, g face normals,\n"
    "      l build display lists, k delete display lists, h cooked shape on/off (--drop),\n"
    "      F1 frame rate on/off, Esc quit; drag to turn\n";

struct View {
    OBJ *model = nullptr;      ///< the model shown (viewer mode)
    bool drop = false;         ///< physics mode
    float centre[3] = {0, 0, 0};
    float radius = 1;          ///< world units, the model's bounding radius
    float yaw = 30, pitch = 20; ///< degrees
    int dragX = -1, dragY = -1;
    bool normals = false;
    bool faceNormals = false;  ///< 'g' replaced the normals by one per face
} gView;

void boundsOf(OBJ *model)
{
    VERT lo, hi;
    objectBounds(model, lo, hi);
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    float r2 = 0;
    for (int k = 0; k < 3; ++k) {
        gView.centre[k] = (l[k] + h[k]) / 2;
        r2 += (h[k] - l[k]) * (h[k] - l[k]) / 4;
    }
    gView.radius = r2 > 0 ? std::sqrt(r2) : 1;
    // Normal lines a tenth of the model's size, whatever its units.
    gNormalLength = 0.1f * gView.radius;
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (height > 0)
        gluPerspective(45, double(width) / height, gView.radius * 0.05, gView.radius * 50);
    glMatrixMode(GL_MODELVIEW);
}

// The model's meshes, lit per corner with the normals read or computed at load, or per face
// once 'g' has replaced them.
void drawMeshes(OBJ *model)
{
    for (MESH *mesh : model->meshes)
        DesenhaMesh(mesh, true, !gView.faceNormals, -1);
}

// A dropped body's model where its actor stands, as the game's model list draws it.
void drawBody(const Mesh &body)
{
    if (!gView.faceNormals) {
        drawModel(body);
        return;
    }
    if (!body.actor)
        return;
    float pose[16];
    body.actor->getGlobalPose().getColumnMajor44(pose);
    glEnable(GL_TEXTURE_2D);
    glPushMatrix();
    glMultMatrixf(pose);
    drawMeshes(body.model);
    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
}

void display()
{
    paceFrame();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (gView.drop && gScene) {
        gScene->simulate(gTimeStep);
        gScene->flushStream();
        while (!gScene->fetchResults(NX_RIGID_BODY_FINISHED, false)) {
        }
    }
    glLoadIdentity();
    glTranslatef(0, 0, -3 * gView.radius);
    glRotatef(gView.pitch, 1, 0, 0);
    glRotatef(gView.yaw, 0, 1, 0);
    glTranslatef(-gView.centre[0], -gView.centre[1], -gView.centre[2]);
    glEnable(GL_LIGHTING);
    glColor3f(1, 1, 1); // the frame-rate text left the colour black
    if (gView.drop) {
        // The actors' shapes sit a little behind: where the cooked shape matches the model,
        // the model shows; where they differ, the shape shows through.
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(1, 1);
        drawAllActors();
        glDisable(GL_POLYGON_OFFSET_FILL);
        for (std::size_t i = 0; i < gModels.size(); ++i)
            drawBody(gModels[i]);
    } else {
        glEnable(GL_TEXTURE_2D);
        drawMeshes(gView.model);
        glDisable(GL_TEXTURE_2D);
    }
    glDisable(GL_LIGHTING);
    // Counted every frame, shown on request, bottom left, as in the game.
    formatFrameRateText(CalculaFPS());
    if (gShowFrameRate)
        Texto2D(0.02f, 0.02f, gFrameRateText);
    glutSwapBuffers();
}

void keyboard(unsigned char key, int, int)
{
    OBJ *model = gView.drop ? (gModels.empty() ? nullptr : gModels[0].model) : gView.model;
    switch (key) {
    case 27: std::exit(0);
    case 't': case 's': case 'w': ModoDesenho(char(key)); break;
    case 'n': gView.normals = !gView.normals; MostraNormais(gView.normals); break;
    case 'g':
        if (model) {
            GeraNormaisObjeto(model);
            gView.faceNormals = true;
        }
        break;
    case 'h': gDrawModelShapes = !gDrawModelShapes; break;
    case 'l': if (model) CriaListasObjetos(model); break;
    case 'k': if (model) ApagaListas(model); break;
    default: return;
    }
    glutPostRedisplay();
}

void specialKey(int key, int, int)
{
    if (key != GLUT_KEY_F1)
        return;
    gShowFrameRate = !gShowFrameRate;
    glutPostRedisplay();
}

void mouse(int, int state, int x, int y)
{
    gView.dragX = state == GLUT_DOWN ? x : -1;
    gView.dragY = y;
}

void motion(int x, int y)
{
    if (gView.dragX < 0)
        return;
    gView.yaw += 0.5f * (x - gView.dragX);
    gView.pitch += 0.5f * (y - gView.dragY);
    gView.dragX = x;
    gView.dragY = y;
    glutPostRedisplay();
}

void idle() { glutPostRedisplay(); }

void initGl()
{
    glClearColor(0.75f, 0.8f, 0.85f, 1); // light, so the black frame-rate text shows
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHT0);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_NORMALIZE);
    const GLfloat position[] = {0.4f, 0.7f, 1, 0}; // a light over the viewer's shoulder
    glLightfv(GL_LIGHT0, GL_POSITION, position);
}

// The reader's refusal, as the game words it.
std::string cannotRead(const std::string &path)
{
    const std::string reason = refusalReason();
    return "model '" + path + "' cannot be read" + (reason.empty() ? "" : ": " + reason);
}

// The model cooked into a body above the ground of a fresh scene; empty, or what went wrong.
std::string dropModel(const std::string &path, bool isStatic, bool strict, char upAxis)
{
    gPhysicsSDK = NxCreatePhysicsSDK(NX_PHYSICS_SDK_VERSION);
    if (!gPhysicsSDK)
        return "no physics SDK to drop the model in";
    NxSceneDesc desc;
    desc.gravity = NxVec3(0, -9.8f, 0);
    gScene = gPhysicsSDK->createScene(desc);
    gScene->setTiming(gTimeStep / 4, 4, NX_TIMESTEP_FIXED);
    NxPlaneShapeDesc plane;
    NxActorDesc ground;
    ground.shapes.push_back(&plane);
    gScene->createActor(ground);

    const float height = 6; // world units above the ground
    OBJ *model = strict ? CarregaObjeto(path, true) : loadObjectTolerant(path, true);
    if (!model)
        return cannotRead(path);
    turnUpAxis(model, upAxis);
    Mesh body(model, NxVec3(0, height, 0), isStatic ? 0.0f : 10.0f, !isStatic, gPhysicsSDK, gScene,
              HullSource::allVertices);
    if (body.isEmpty())
        return "model '" + path + "' cannot become a body";
    // The cooked shape shows behind the model until 'h' hides it.
    markDrawnByModel(body.actor);
    gDrawModelShapes = true;
    gModels.push_back(body);
    boundsOf(body.model);
    gView.centre[0] = gView.centre[2] = 0;
    gView.centre[1] = height / 2;
    gView.radius = std::fmax(gView.radius, height);
    return "";
}

void releaseWorld()
{
    if (gPhysicsSDK)
        NxReleasePhysicsSDK(gPhysicsSDK);
    gPhysicsSDK = nullptr;
    gScene = nullptr;
}

struct Arguments {
    std::string path;
    bool drop = false, isStatic = false, strict = false;
    char upAxis = 'y'; ///< --up: the file's axis that points up
    std::vector<std::string> glut; ///< the program name, then GLUT's options as given
};

// A mistake in the arguments: what was wrong, then the usage, on standard error.
int refuse(const std::string &reason)
{
    std::fprintf(stderr, "modelview: %s\n", reason.c_str());
    std::fputs(kUsage, stderr);
    return 2;
}

// Reads the command line before GLUT opens the display, so that --help and a mistake need no
// display. The status to end with, or -1 to go on.
int parseArguments(int argc, char **argv, Arguments &out)
{
    out.glut.push_back(argc > 0 ? argv[0] : "modelview");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--drop") {
            out.drop = true;
        } else if (arg == "--static") {
            out.isStatic = true;
        } else if (arg == "--strict") {
            out.strict = true;
        } else if (arg == "--up" || arg.rfind("--up=", 0) == 0) {
            std::string axis;
            if (arg != "--up")
                axis = arg.substr(5);
            else if (i + 1 < argc)
                axis = argv[++i];
            else
                return refuse("--up needs an axis: y, z or x");
            if (axis.size() != 1 || (axis[0] != 'x' && axis[0] != 'y' && axis[0] != 'z'))
                return refuse("--up takes the axis that points up: y, z or x, not '" + axis + "'");
            out.upAxis = axis[0];
        } else if (arg.empty() || arg[0] != '-') {
            if (!out.path.empty())
                return refuse("one model at a time: '" + out.path + "' and '" + arg + "'");
            out.path = arg;
        } else {
            switch (takeGlutOption(argc, argv, i, out.glut)) {
            case GlutTake::taken:
                break;
            case GlutTake::missingValue:
                return refuse("option '" + arg + "' needs a value");
            case GlutTake::notGlut:
                return refuse("unknown option '" + arg + "'");
            }
        }
    }
    if (out.path.empty())
        return refuse("no model file given");
    if (out.isStatic && !out.drop)
        return refuse("--static needs --drop");
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    Arguments args;
    const int status = parseArguments(argc, argv, args);
    if (status >= 0)
        return status;
    const std::string &path = args.path;
    const bool isStatic = args.isStatic, strict = args.strict;
    gView.drop = args.drop;

    std::atexit(releaseWorld);
    std::vector<char *> glutArguments = glutArgv(args.glut);
    int glutArgc = static_cast<int>(args.glut.size());
    glutInit(&glutArgc, glutArguments.data());
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
    glutInitWindowSize(800, 600);
    glutCreateWindow(("modelview - " + path).c_str());
    initGl();

    if (gView.drop) {
        const std::string error = dropModel(path, isStatic, strict, args.upAxis);
        if (!error.empty()) {
            std::fprintf(stderr, "modelview: %s\n", error.c_str());
            return 1;
        }
    } else {
        gView.model = strict ? CarregaObjeto(path, true) : loadObjectTolerant(path, true);
        if (!gView.model) {
            std::fprintf(stderr, "modelview: %s\n", cannotRead(path).c_str());
            return 1;
        }
        turnUpAxis(gView.model, args.upAxis);
        boundsOf(gView.model);
    }

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(keyboard);
    glutSpecialFunc(specialKey);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutIdleFunc(idle);
    glutMainLoop();
    return 0;
}
