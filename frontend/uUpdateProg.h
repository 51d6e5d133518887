#pragma once
#include <memory>

#include "worker/uResources.h"

// What the update programs carry inside themselves: the DFU tool as UPDATE_PROG.
std::shared_ptr<const TResources> ProgramResources();
