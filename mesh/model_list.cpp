/*
 * Holds the list of mesh bodies and draws one of them by pushing the matrix, multiplying in its
 * actor's pose, drawing the model and popping again, so no pose carries over into the next draw.
 */
#include "mesh/model_list.h"

#include "common/gl.h"
#include "model/draw.h"

std::vector<Mesh> gModels;

namespace {

void multiplyActorPose(const NxActor *actor)
{
    float glmat[16];
    actor->getGlobalPose().getColumnMajor44(glmat);
    glMultMatrixf(glmat);
}

} // namespace

void drawModel(Mesh entry)
{
    glEnable(GL_TEXTURE_2D);
    if (entry.subMeshActors.empty()) {
        if (entry.actor && entry.model) {
            glPushMatrix();
            multiplyActorPose(entry.actor);
            DesenhaObjeto(entry.model);
            glPopMatrix();
        }
    } else if (entry.model) {
        // At most one actor per mesh: extra actors have no mesh to carry.
        std::size_t count = std::min(entry.subMeshActors.size(), entry.model->meshes.size());
        for (std::size_t i = 0; i < count; ++i) {
            // A null actor leaves only its own mesh undrawn; index i still pairs the later actors
            // with the right meshes.
            if (!entry.subMeshActors[i])
                continue;
            glPushMatrix();
            multiplyActorPose(entry.subMeshActors[i]);
            DesenhaMesh(entry.model->meshes[i], true, true, -1);
            glPopMatrix();
        }
    }
    glDisable(GL_TEXTURE_2D);
}
