// Model drawing in OpenGL: materials and textures per face, the faces sent in large batches;
// display lists, face normals, bitmap text and the frame-rate counter.
#pragma once

#include "model/model.h"

// 't' textured, 's' solid without textures, 'w' outlines.
extern char gDrawMode;
// Draw each corner's normal as a short line (corner-normal drawing only).
extern bool gShowNormals;
// Length of those lines (world units); a viewer sets it from the model's size.
extern float gNormalLength;
// Every face its own primitive with its material set before it, as the library first drew
// meshes: the same pixels, far slower. A reference for comparisons; off by default.
extern bool gDrawFaceByFace;

// texture -1: each face uses its material's texture; any other value is a GL texture name for
// every face. The caller's GL_TEXTURE_2D setting is restored on return.
void DesenhaMesh(MESH *mesh, bool colorMaterialOff, bool cornerNormals, int texture);
void DesenhaObjeto(OBJ *model);
// Drops what drawing keeps of the mesh: its next draw reads the mesh afresh. Call it after
// changing a mesh's positions, normals, texture coordinates or faces in place.
void updateMesh(MESH *mesh);
void ModoDesenho(char mode);
void MostraNormais(bool show);
// Replaces the normals by one unit normal per face (faces under three corners get (0, 0, 0)).
void GeraNormais(MESH *mesh);
void GeraNormaisObjeto(OBJ *model);
void CriaListas(OBJ *model);
// With null, every registered model.
void CriaListasObjetos(OBJ *model);
void ApagaListas(OBJ *model);
// Black text at (x, y) in window fractions, (0, 0) lower left.
void Texto2D(float x, float y, const char *text);
void TextoBitmap(void *font, const char *text);
// Frames per second over the last second or more; 0 until a second has passed.
float CalculaFPS();
