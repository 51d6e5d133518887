#pragma once
// The per-user marker that switches on internal mode. The program only reads
// it. On Windows: the registry value "intern" under HKEY_CURRENT_USER
// \Software\Tessarin\Zot. Elsewhere: Tessarin/Zot.conf in the user's
// configuration folder ($XDG_CONFIG_HOME, else ~/.config), value intern in
// its [General] group, where Qt keeps a user's settings.
#include <optional>
#include <string>

// The code that the marker must hold.
constexpr int cInternalModeCode = 8916;

// The marker's text as stored, or null when there is none. Raises
// std::runtime_error, saying why, when a marker file is there but cannot be
// read (not a regular file, too large).
std::optional<std::string> ReadInternalMarker();

// True when the marker holds the internal-mode code; a marker that is not an
// integer, or that cannot be read, means not internal. problem then says
// why a marker could not be read, or stays empty.
bool IsInternalMode(std::string& problem);
bool IsInternalMode();
