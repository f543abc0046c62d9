/*
 * Keeps one process-wide hook pointer; a hook destroyed while still installed clears it, so
 * Installed() then returns null.
 */
#include "TGridCenterHook.h"

namespace {
TGridCenterHook *installedHook = nullptr;
}

TGridCenterHook::~TGridCenterHook()
{
    if (installedHook == this)
        installedHook = nullptr;
}

void TGridCenterHook::Install(TGridCenterHook *hook)
{
    installedHook = hook;
}

TGridCenterHook *TGridCenterHook::Installed()
{
    return installedHook;
}
