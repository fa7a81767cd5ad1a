// Scoring: the contact report of the scene removes enemies that reach the fortress and
// projectiles with the enemies they hit, and keeps the three counters the HUD shows.
#pragma once

#include "physics/nx/NxPhysics.h"

extern int gPoints; ///< may go negative
extern int gAmmo;   ///< shots left
extern int gDamage;

class MyContactReport : public NxUserContactReport {
public:
    void onContactNotify(NxContactPair &pair, NxU32 events) override;
    virtual ~MyContactReport() {}
};

extern MyContactReport gContactReport;

void applyContactRules(NxContactPair &pair);
