/*
 * Maps an event code to its constant's spelling; the names are string literals, so a caller may
 * keep the pointer and frees nothing.
 */
#include "worker/uWorkerEvents.h"

const char* EventName(int code) {
  switch (code) {
    case cEV_DONE: return "cEV_DONE";
    case cEV_PROGRESS: return "cEV_PROGRESS";
    case cEV_ERROR: return "cEV_ERROR";
    case cEV_REPEAT: return "cEV_REPEAT";
    case cEV_CLASS: return "cEV_CLASS";
    case cEV_VERSION: return "cEV_VERSION";
    case cEV_PLATFORM: return "cEV_PLATFORM";
    case cEV_PRINT: return "cEV_PRINT";
    case cEV_UPDATE_CLASS: return "cEV_UPDATE_CLASS";
    case cEV_UPDATE: return "cEV_UPDATE";
    case cEV_CHECK: return "cEV_CHECK";
    case cEV_RADIO_UNKNOWN: return "cEV_RADIO_UNKNOWN";
    case cEV_TEXT: return "cEV_TEXT";
    // Codes are plain integers with gaps, such as 2 to 9, so a caller has to expect null.
    default: return nullptr;
  }
}
