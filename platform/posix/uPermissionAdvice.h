#pragma once
// What to tell a user who may not open a serial device.
#include <string>
#include <sys/types.h>

// A group is named only where joining it grants access, and never root's;
// otherwise the advice is to ask for access or install the user guide's udev rule.
// error is the refusal's: EACCES from the file's permissions (or a security
// module), EPERM from a device policy, which no group changes. inGroup: this
// process is already in the device's group, so that joining it is no answer.
std::string PermissionAdvice(const std::string& path, mode_t mode, gid_t group, const std::string& groupName,
                             int error, bool inGroup);
