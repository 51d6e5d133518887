#pragma once
// What to tell a user who may not open a serial device.
#include <string>
#include <sys/types.h>

// A group is named only where joining it grants access, and never root's;
// otherwise the advice is to ask for access or install the user guide's udev rule.
std::string PermissionAdvice(const std::string& path, mode_t mode, gid_t group, const std::string& groupName);
