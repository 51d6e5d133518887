#!/bin/sh
# The release generator writes only what it is asked to write: --help says
# how it is used and exits 0; no file to write, too many, or an option it
# does not know is a usage error (64). Neither writes a file.
#   firmware_release_usage.sh GENERATOR EMPTY_FOLDER
set -u
generator=$1 folder=$2
wrong=0
check() {  # EXIT ARGS...
  want=$1
  shift
  rm -rf "$folder" && mkdir -p "$folder"
  if [ "$want" = 0 ]; then
    said=$(cd "$folder" && "$generator" "$@" 2>/dev/null)
  else
    said=$(cd "$folder" && "$generator" "$@" 2>&1 >/dev/null)
  fi
  got=$?
  [ "$got" = "$want" ] || { echo "make-firmware-release $*: exit $got, not $want"; wrong=1; }
  case $said in
    *"usage: make-firmware-release OUTPUT.zlib"*) ;;
    *) echo "make-firmware-release $*: no usage said: $said"; wrong=1 ;;
  esac
  written=$(ls -A "$folder")
  [ -z "$written" ] || { echo "make-firmware-release $*: wrote $written"; wrong=1; }
}
check 0 --help
check 0 release.zlib --help
check 64
check 64 --output release.zlib
check 64 -o release.zlib
check 64 release.zlib image.bin third
rm -rf "$folder"
exit $wrong
