#include "cli/uCompletion.h"

#include <cstring>

#include "cli/uCliOptions.h"

namespace {

bool Is(const char* value, const char* kind) { return value && std::strcmp(value, kind) == 0; }

// The first words of an option's help, as a short description: up to the
// first colon, semicolon or parenthesis.
std::string Summary(const TCliOption& option) {
  std::string text = option.Help;
  text.resize(std::min(text.find_first_of(":;("), text.size()));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Inside the '[...]' of a zsh option description, in single quotes.
std::string ZshDescription(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else if (c == '[' || c == ']' || c == ':' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

std::string Bash() {
  std::string words, ports, files, shells, others;
  for (const auto& option : CliOptionTable()) {
    for (const char* name : {option.Short, option.Name}) {
      if (!name) continue;
      words += (words.empty() ? "" : " ") + std::string(name);
      std::string& kind = Is(option.Value, "PORT")    ? ports
                          : Is(option.Value, "FILE")  ? files
                          : Is(option.Value, "SHELL") ? shells
                          : option.Value              ? others
                                                      : words;
      if (&kind != &words) kind += (kind.empty() ? "" : "|") + std::string(name);
    }
  }
  // The shell splits words at ':' and '=': "serial:A1" and "--port=ttyUSB0"
  // are joined again, and the replies given back from the last ':' on.
  return "# bash completion for zot-update-cli (made by zot-update-cli --completion bash)\n"
         "_zot_update_cli() {\n"
         "  local i=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} prev\n"
         "  while [ \"$i\" -gt 1 ] && { [ \"${COMP_WORDS[i-1]}\" = : ] || [ \"${cur:0:1}\" = : ]; }; do\n"
         "    i=$((i-1)); cur=${COMP_WORDS[i]}$cur\n"
         "  done\n"
         "  prev=${COMP_WORDS[i-1]}\n"
         "  [ \"$prev\" = = ] && prev=${COMP_WORDS[i-2]}\n"
         "  case $prev in\n"
         "    " + ports + ")\n"
         "      local names\n"
         "      names=$(\"${COMP_WORDS[0]}\" --quiet --list-ports 2>/dev/null)\n"
         "      COMPREPLY=($(compgen -W \"$names auto serial: usb: rfc2217://\" -- \"$cur\"))\n"
         "      [[ $cur == *:* ]] && COMPREPLY=(\"${COMPREPLY[@]#\"${cur%\"${cur##*:}\"}\"}\")\n"
         "      [[ ${COMPREPLY[*]} == *[:/] ]] && compopt -o nospace 2>/dev/null\n"
         "      return 0 ;;\n"
         "    " + files + ")\n"
         "      COMPREPLY=($(compgen -f -- \"$cur\"))\n"
         "      return ;;\n"
         "    " + shells + ")\n"
         "      COMPREPLY=($(compgen -W \"bash zsh\" -- \"$cur\"))\n"
         "      return ;;\n"
         "    " + others + ")\n"
         "      return ;;\n"
         "  esac\n"
         "  COMPREPLY=($(compgen -W \"" + words + "\" -- \"$cur\"))\n"
         "}\n"
         "complete -F _zot_update_cli zot-update-cli\n";
}

std::string Zsh() {
  std::string specs;
  for (const auto& option : CliOptionTable()) {
    // A long option's value may follow it in the same word: --port=ttyUSB0.
    const std::string name = std::string(option.Name) + (option.Value ? "=" : "");
    const std::string names = option.Short ? "{" + std::string(option.Short) + "," + name + "}" : name;
    const std::string action = Is(option.Value, "PORT")    ? ":port:_zot-update-cli-ports"
                               : Is(option.Value, "FILE")  ? ":file:_files"
                               : Is(option.Value, "SHELL") ? ":shell:(bash zsh)"
                               : option.Value              ? std::string(":") + option.Value + ": "
                                                           : "";
    // --port may be given again (bench mode); the others once.
    const std::string repeat = Is(option.Value, "PORT") ? "*" : "";
    specs += "    " + (repeat.empty() ? "" : "'" + repeat + "'") + names + "'[" + ZshDescription(Summary(option)) +
             "]" + action + "' \\\n";
  }
  specs.erase(specs.size() - 3);  // the last " \\\n"
  return "#compdef zot-update-cli\n"
         "# zsh completion for zot-update-cli (made by zot-update-cli --completion zsh)\n"
         "_zot-update-cli-ports() {\n"
         "  local -a ports\n"
         "  ports=(${(f)\"$(${words[1]} --quiet --list-ports 2>/dev/null)\"} auto)\n"
         "  compadd -a ports\n"
         "  compadd -S '' serial: usb: rfc2217://\n"
         "}\n"
         "_zot-update-cli() {\n"
         "  _arguments -s \\\n" + specs + "\n"
         "}\n"
         "if [ \"$funcstack[1]\" = \"_zot-update-cli\" ]; then\n"
         "  _zot-update-cli \"$@\"\n"
         "else\n"
         "  compdef _zot-update-cli zot-update-cli\n"
         "fi\n";
}

}  // namespace

std::string CompletionScript(const std::string& shell) { return shell == "zsh" ? Zsh() : Bash(); }
