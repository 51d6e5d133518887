#pragma once
// Shell completion for zot-update-cli, written from its option table:
// every option, port names from --list-ports, files where a file is asked.
#include <string>

// The script for "bash" or "zsh".
std::string CompletionScript(const std::string& shell);
