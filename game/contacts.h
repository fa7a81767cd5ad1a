// Scoring: the contact report of the scene removes enemies that reach the fortress and
// projectiles with the enemies they hit, and keeps the three counters the HUD shows.
#pragma once

#include "game/state.h"

class MyContactReport : public NxUserContactReport {
public:
    void onContactNotify(NxContactPair &pair, NxU32 events) override;
    virtual ~MyContactReport() {}
};

void applyContactRules(NxContactPair &pair);
