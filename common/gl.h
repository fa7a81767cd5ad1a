// The single place where OpenGL, GLU and GLUT come in.
#pragma once

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/freeglut.h>
