#include "cli/uCompletion.h"

#include <vector>

#include "cli/uCliOptions.h"
#include "platform/uPortKinds.h"

namespace {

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

// The adapters present, read from the program's own JSON list (a string
// at a time, so that no text inside one is taken for the list's shape):
// their port names, serial numbers, USB paths and VID:PIDs. A value is the
// device's own text: it is never expanded, and offered only when it can be
// typed as it stands.
const char* const cBashHelpers = R"sh(_zot_update_cli_adapters() {
  local json gap text key= vid= re='^([^"]*)"(([^"\\]|\\.)*)"'
  names=() serials=() paths=() ids=()
  json=$("$1" --list-ports --json 2>/dev/null) || return 0
  while [[ $json =~ $re ]]; do
    gap=${BASH_REMATCH[1]} text=${BASH_REMATCH[2]}
    json=${json:${#BASH_REMATCH[0]}}
    [[ $gap == *'{'* ]] && vid=
    if [[ ! $gap =~ :[[:space:]]*$ ]]; then key=$text; continue; fi
    [[ -z $text || $text == *[^[:alnum:]._+-]* ]] && continue
    case $key in
      name) names+=("$text") ;;
      serial) serials+=("$text") ;;
      usb_path) paths+=("$text") ;;
      vid) vid=$text ;;
      pid) [ -n "$vid" ] && [[ " ${ids[*]} " != *" $vid:$text "* ]] && ids+=("$vid:$text") ;;
    esac
  done
}
# Files and folders, quoted and marked as the shell's own completion does.
_zot_update_cli_files() {
  local IFS=$'\n'
  COMPREPLY=($(compgen -f -- "$1"))
  compopt -o filenames 2>/dev/null
}
)sh";

// The same for zsh.
const char* const cZshAdapters = R"sh(_zot-update-cli-adapters() {
  local json gap text key= vid= re='^([^"]*)"(([^"\\]|\\.)*)"'
  json=$(${words[1]} --list-ports --json 2>/dev/null) || return 0
  while [[ $json =~ $re ]]; do
    gap=$match[1] text=$match[2]
    json=${json[$#MATCH+1,-1]}
    [[ $gap == *'{'* ]] && vid=
    if [[ ! $gap =~ ':[[:space:]]*$' ]]; then key=$text; continue; fi
    [[ -z $text || $text == *[^[:alnum:]._+-]* ]] && continue
    case $key in
      name) names+=($text) ;;
      serial) serials+=($text) ;;
      usb_path) paths+=($text) ;;
      vid) vid=$text ;;
      pid) [[ -n $vid ]] && ids+=($vid:$text) ;;
    esac
  done
}
)sh";
const char* const cZshFilters = R"sh(_zot-update-cli-filters() {
  local -a names serials paths ids
  _zot-update-cli-adapters
  compadd -- ${serials/#/serial:} ${paths/#/usb:} ${(u)ids}
}
)sh";

// What the kinds of port offer while a port is typed, as their rows say.
struct TPortOffers {
  std::vector<std::string> Prefixes;  // each to be gone on from
  bool ListedPorts = false;           // the adapters' names, and files for a path
};

TPortOffers PortOffers() {
  TPortOffers offers;
  for (const TPortKind* kind : PortKinds()) {
    switch (kind->Completion) {
      case TNameCompletion::ListedPorts: offers.ListedPorts = true; break;
      case TNameCompletion::Prefix: offers.Prefixes.push_back(kind->Prefix); break;
    }
  }
  return offers;
}

// The choices for a port in bash, by what is typed so far.
std::string BashPortCases() {
  const TPortOffers offers = PortOffers();
  std::string cases =
      "      case $cur in\n"
      "        serial:*) words=(\"${serials[@]/#/serial:}\") ;;\n"
      "        usb:*) words=(\"${paths[@]/#/usb:}\") ;;\n";
  std::string prefixes;
  for (const std::string& prefix : offers.Prefixes) {
    // Typed past its ':' ("rfc2217:/"), a prefix is not yet a path.
    const std::size_t colon = prefix.find(':');
    const std::string typed = colon == std::string::npos ? prefix : prefix.substr(0, colon + 1);
    cases += "        " + typed + "*) words=(" + prefix + ") ;;\n";
    prefixes += " " + prefix;
  }
  // A bare name is one in /dev: files only for a path.
  if (offers.ListedPorts) cases += "        [~.]*|*/*) _zot_update_cli_files \"$cur\"; return ;;\n";
  return cases + "        *) words=(" + (offers.ListedPorts ? "\"${names[@]}\" " : "") + "auto serial: usb:" +
         prefixes + ") ;;\n      esac ;;\n";
}

// The same for zsh, as a function of the script; a bare port name is one in
// /dev, so files only for what is written as a path.
std::string ZshPorts() {
  const TPortOffers offers = PortOffers();
  std::string prefixes;
  for (const std::string& prefix : offers.Prefixes) prefixes += " " + prefix;
  return "_zot-update-cli-ports() {\n"
         "  local -a names serials paths ids\n"
         "  _zot-update-cli-adapters\n"
         "  case $PREFIX in\n"
         "    serial:*) compset -P serial: && compadd -a serials ;;\n"
         "    usb:*) compset -P usb: && compadd -a paths ;;\n" +
         std::string(offers.ListedPorts ? "    [~.]*|*/*) _files ;;\n" : "") + "    *) " +
         (offers.ListedPorts ? "compadd -a names; " : "") + "compadd auto; compadd -S '' serial: usb:" + prefixes +
         " ;;\n  esac\n}\n";
}

std::string Bash() {
  std::string all, ports, filters, files, shells, others;
  for (const auto& option : CliOptionTable()) {
    for (const char* name : {option.Short, option.Name}) {
      if (!name) continue;
      all += (all.empty() ? "" : " ") + std::string(name);
      if (option.Value.empty()) continue;
      std::string& kind = option.Value == "PORT"     ? ports
                          : option.Value == "FILTER" ? filters
                          : option.Value == "FILE"   ? files
                          : option.Value == "SHELL"  ? shells
                                                     : others;
      kind += (kind.empty() ? "" : "|") + std::string(name);
    }
  }
  // A kind that no option has would be an empty pattern: no branch.
  const auto branch = [](const std::string& names, const std::string& body) {
    return names.empty() ? "" : "    " + names + ")\n" + body;
  };
  return "# bash completion for zot-update-cli (made by zot-update-cli --completion bash)\n" +
         std::string(cBashHelpers) +
         "_zot_update_cli() {\n"
         "  local i=$COMP_CWORD cur=${COMP_WORDS[COMP_CWORD]} prev w words=() names serials paths ids\n"
         // The shell splits words at ':' and '=': "serial:A1" comes as
         // serial, :, A1, joined again here, and "--port=" as --port, = (an
         // option's value follows its '=').
         "  while [ \"$i\" -gt 1 ] && { [ \"${COMP_WORDS[i-1]}\" = : ] || [ \"${cur:0:1}\" = : ]; }; do\n"
         "    i=$((i-1)); cur=${COMP_WORDS[i]}$cur\n"
         "  done\n"
         "  prev=${COMP_WORDS[i-1]}\n"
         "  if [ \"$cur\" = = ] && [[ $prev == --* ]]; then cur=\n"
         "  elif [ \"$prev\" = = ]; then prev=${COMP_WORDS[i-2]}\n"
         "  fi\n"
         "  case $prev in\n" +
         branch(ports, "      _zot_update_cli_adapters \"${COMP_WORDS[0]}\"\n" + BashPortCases()) +
         branch(filters,
                "      _zot_update_cli_adapters \"${COMP_WORDS[0]}\"\n"
                "      words=(\"${serials[@]/#/serial:}\" \"${paths[@]/#/usb:}\" \"${ids[@]}\") ;;\n") +
         branch(files, "      _zot_update_cli_files \"$cur\"; return ;;\n") +
         branch(shells, "      words=(bash zsh) ;;\n") + branch(others, "      return ;;\n") +
         "    *)\n"
         "      COMPREPLY=($(compgen -W \"" + all + "\" -- \"$cur\"))\n"
         "      return ;;\n"
         "  esac\n"
         "  COMPREPLY=()\n"
         "  for w in \"${words[@]}\"; do [[ $w == \"$cur\"* ]] && COMPREPLY+=(\"$w\"); done\n"
         // Readline replaces only what follows the last ':' (as bash-
         // completion's __ltrim_colon_completions has it); a reply that goes
         // on, such as serial:, takes no space after it.
         "  [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]] && COMPREPLY=(\"${COMPREPLY[@]#\"${cur%\"${cur##*:}\"}\"}\")\n"
         "  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *[:/] ]] && compopt -o nospace 2>/dev/null\n"
         "  return 0\n"
         "}\n"
         "complete -F _zot_update_cli zot-update-cli\n";
}

std::string Zsh() {
  std::string specs;
  for (const auto& option : CliOptionTable()) {
    // A long option's value may follow it in the same word: --port=ttyUSB0.
    const std::string name = std::string(option.Name) + (option.Value.empty() ? "" : "=");
    const std::string names = option.Short ? "{" + std::string(option.Short) + "," + name + "}" : name;
    const std::string action = option.Value == "PORT"     ? ":port:_zot-update-cli-ports"
                               : option.Value == "FILTER" ? ":filter:_zot-update-cli-filters"
                               : option.Value == "FILE"   ? ":file:_files"
                               : option.Value == "SHELL"  ? ":shell:(bash zsh)"
                               : !option.Value.empty()    ? ":" + option.Value + ": "
                                                          : "";
    // --port may be given again (bench mode); the others once.
    const std::string repeat = option.Value == "PORT" ? "*" : "";
    specs += "    " + (repeat.empty() ? "" : "'" + repeat + "'") + names + "'[" + ZshDescription(Summary(option)) +
             "]" + action + "' \\\n";
  }
  specs.erase(specs.size() - 3);  // the last " \\\n"
  return "#compdef zot-update-cli\n"
         "# zsh completion for zot-update-cli (made by zot-update-cli --completion zsh)\n" +
         std::string(cZshAdapters) + ZshPorts() + cZshFilters +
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
