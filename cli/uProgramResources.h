#pragma once
#include <memory>

#include "worker/uResources.h"

// What the updater carries inside itself: the DFU tool as UPDATE_PROG.
std::shared_ptr<const TResources> ProgramResources();
