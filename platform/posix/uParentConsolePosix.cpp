/*
 * On this platform the call has nothing to do.
 */
#include "platform/uParentConsole.h"

void AttachToParentConsole() {}
