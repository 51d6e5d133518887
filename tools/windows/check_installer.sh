#!/usr/bin/env bash
# The installer as a user meets it, under Wine in a fresh prefix: installs
# silently for the current user and for all users, runs the installed CLI,
# uninstalls, and checks that nothing it installed is left and that what the
# user made stays.
#   tools/windows/check_installer.sh INSTALLER WORK_DIR
set -euo pipefail
installer=$(realpath "${1:?installer}")
work=$(realpath -m "${2:?work directory}")
wine_run=$(realpath "$(dirname "$0")/../../tests/wine/wine-run")
prefix=$work/install-prefix
user_dir=$prefix/drive_c/users/$(id -un)
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZotUpdate'
shortcut_name="ZOT WiFi-Q8R Firmware Update.lnk"

fail() { echo "installer: $*" >&2; exit 1; }
wine() { "$wine_run" "$prefix" "$@"; }

rm -rf "$prefix" "$prefix.lock"
"$wine_run" "$prefix" --ready

check_mode() {
  local mode=$1 folder=$2 menu=$3 key=$4
  wine "$installer" /S "/$mode" || fail "the $mode install failed"
  [ -f "$folder/zot-update.exe" ] && [ -f "$folder/zot-update-cli.exe" ] || fail "no programs in $folder ($mode)"
  [ -f "$menu/$shortcut_name" ] || fail "no Start-menu entry in $menu ($mode)"
  wine reg query "$key" /v UninstallString >/dev/null 2>&1 || fail "no uninstall entry under $key ($mode)"

  local version firmware
  version=$(wine "$folder/zot-update-cli.exe" --version | tr -d '\r')
  [[ $version == zot-update-cli\ * ]] || fail "the installed CLI said '$version' to --version ($mode)"
  firmware=$(wine "$folder/zot-update-cli.exe" --list-firmware | tr -d '\r')
  grep -q "WLAN LM-153" <<<"$firmware" || fail "the installed CLI listed no firmware ($mode): $firmware"
  echo "installer: $mode: installed; $version; its firmware: $(head -1 <<<"$firmware")"

  # A file of the user's in the program's folder, which must stay.
  echo "notes" >"$folder/my notes.txt"
  # The uninstaller runs from a copy of itself and returns at once: wait for
  # the programs to go.
  wine "$folder/Uninstall.exe" /S "/$mode" || fail "the $mode uninstall failed"
  for _ in $(seq 60); do [ ! -e "$folder/Uninstall.exe" ] && break; sleep 0.5; done
  local left
  left=$(cd "$folder" && find . -mindepth 1 | sort | tr '\n' ' ')
  [ "$left" = "./my notes.txt " ] || fail "after the $mode uninstall the folder holds: $left"
  [ ! -e "$menu/$shortcut_name" ] || fail "the Start-menu entry stayed ($mode)"
  ! wine reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry stayed ($mode)"
  rm -rf "$folder"
  echo "installer: $mode: uninstalled; nothing of it left, the user's file kept"
}

check_mode CurrentUser "$user_dir/AppData/Local/Programs/ZOT Firmware Update" \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" "$user_key"
check_mode AllUsers "$prefix/drive_c/Program Files/ZOT Firmware Update" \
  "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" "${user_key/HKCU/HKLM}"
