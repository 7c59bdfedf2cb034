#pragma once

#include "fakes/AppStateRig.h"

// The application state over the fakes of AppStateRig, with some of them replaced by real Linux stand-ins.
using RealServices = AppStateRig::Replacements;

inline AppState& launchWith(AppStateRig& rig, const RealServices& real)
{
    return rig.launch(real);
}
