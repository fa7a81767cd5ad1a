// The four projectile types the player picks with z, x, c and v. A type changes nothing but the
// material of the projectile's shape: type N carries scene material N, set up from this table at
// the start of the world, and is named by what that material does.
#pragma once

#include "physics/nx/NxPhysics.h"

// A scene material's values, applied in this order.
struct MaterialValues {
    NxReal restitution;     ///< share of the speed into a contact kept going out of it, 0 to 1
    NxReal staticFriction;  ///< coefficient, no unit
    NxReal dynamicFriction; ///< coefficient, no unit
};

struct ProjectileType {
    const char *name;        ///< as the HUD shows it beside the ammunition ("1: plain")
    MaterialValues material; ///< of the scene material whose index is the type's number
};

const int PROJECTILE_TYPE_COUNT = 4;

// Types 1 to 4 in order. Material 2 is the enemies' too.
inline constexpr ProjectileType PROJECTILE_TYPES[PROJECTILE_TYPE_COUNT] = {
    {"plain", {0.5f, 0.6f, 0.6f}},
    {"grippy", {0.5f, 0.8f, 0.8f}}, // holds the ground
    {"sticky", {0.1f, 1.0f, 1.0f}}, // barely bounces
    {"bouncy", {0.9f, 0.5f, 0.5f}},
};

// Material 0, every shape's default: the ground and the fortress.
inline constexpr MaterialValues GROUND_MATERIAL = {0.1f, 0.1f, 0.1f};

// Type 1 to 4, or null for any other number.
inline const ProjectileType *findProjectileType(int type)
{
    return type >= 1 && type <= PROJECTILE_TYPE_COUNT ? &PROJECTILE_TYPES[type - 1] : nullptr;
}
