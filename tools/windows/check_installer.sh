#!/usr/bin/env bash
# The installer as a user meets it, under Wine in a fresh prefix: installs
# silently for the current user and for all users, each into its default
# folder and into one given with /D=, runs the installed CLI, uninstalls,
# and checks that nothing it installed is left and that what the user made
# stays. Given the certificate it was signed with, checks the signatures of
# the installer and of every program it installs.
#   tools/windows/check_installer.sh INSTALLER WORK_DIR [CERTIFICATE.pem]
set -euo pipefail
installer=$(realpath "${1:?installer}")
work=$(realpath -m "${2:?work directory}")
certificate=${3:+$(realpath "$3")}
here=$(realpath "$(dirname "$0")")
wine_run=$here/../../tests/wine/wine-run
prefix=$work/install-prefix
user_dir=$prefix/drive_c/users/$(id -un)
user_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZotUpdate'
shortcut_name="ZOT WiFi-Q8R Firmware Update.lnk"

fail() { echo "installer: $*" >&2; exit 1; }
wine() { "$wine_run" "$prefix" "$@"; }

check_signed() {
  for file in "$@"; do
    osslsigncode verify -CAfile "$certificate" -in "$file" >/dev/null 2>&1 || fail "${file##*/} is not signed by it"
  done
}

version=$(sed -n 's/.*zot-update-\(.*\)-setup\.exe$/\1/p' <<<"$installer")
/usr/bin/python3 "$here/check_version_resource.py" "$version" "$installer" >/dev/null \
  || fail "the installer's version resource: $(/usr/bin/python3 "$here/check_version_resource.py" "$version" "$installer")"
if [ -n "$certificate" ]; then
  check_signed "$installer"
  echo "installer: signed by the given certificate"
fi

"$wine_run" "$prefix" --end  # a server of an earlier check's prefix
rm -rf "$prefix" "$prefix.lock"
trap '"$wine_run" "$prefix" --end' EXIT
"$wine_run" "$prefix" --start

# check_install MODE FOLDER WINDOWS_FOLDER MENU KEY: WINDOWS_FOLDER is the
# /D= value, empty for the mode's default folder.
check_install() {
  local mode=$1 folder=$2 given=$3 menu=$4 key=$5
  if [ -n "$given" ]; then
    # /D= is taken as it stands, spaces and all, as deployment tools write
    # it: Wine would quote an argument with a space, cmd passes the line on.
    cp "$installer" "$prefix/drive_c/zot-setup.exe"
    wine cmd /c "C:\\zot-setup.exe /S /$mode /D=$given" || fail "the $mode install into $given failed"
  else
    wine "$installer" /S "/$mode" || fail "the $mode install failed"
  fi
  [ -f "$folder/zot-update.exe" ] && [ -f "$folder/zot-update-cli.exe" ] || fail "no programs in $folder ($mode)"
  [ -f "$menu/$shortcut_name" ] || fail "no Start-menu entry in $menu ($mode)"
  local recorded
  recorded=$(wine reg query "$key" /v InstallLocation 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p')
  [ -n "$recorded" ] || fail "no uninstall entry under $key ($mode)"
  [ -z "$given" ] || [ "$recorded" = "$given" ] || fail "the uninstall entry records '$recorded', not '$given'"
  [ -n "$certificate" ] && check_signed "$folder/zot-update.exe" "$folder/zot-update-cli.exe" "$folder/Uninstall.exe"

  local said firmware
  said=$(wine "$folder/zot-update-cli.exe" --version | tr -d '\r' | head -1)
  [ "$said" = "zot-update-cli $version" ] || fail "the installed CLI said '$said' to --version ($mode)"
  firmware=$(wine "$folder/zot-update-cli.exe" --list-firmware | tr -d '\r')
  grep -q "WLAN LM-153" <<<"$firmware" || fail "the installed CLI listed no firmware ($mode): $firmware"
  echo "installer: $mode: installed into ${given:-its default folder}; $said"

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

# check_mode MODE DEFAULT_FOLDER MENU KEY
check_mode() {
  local mode=$1 default=$2 menu=$3 key=$4
  check_install "$mode" "$default" "" "$menu" "$key"
  check_install "$mode" "$prefix/drive_c/Zot Deploy/$mode" "C:\\Zot Deploy\\$mode" "$menu" "$key"
  [ ! -e "$default" ] || fail "the install with /D= also wrote into the default folder ($mode)"
}

check_mode CurrentUser "$user_dir/AppData/Local/Programs/ZOT Firmware Update" \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs" "$user_key"
check_mode AllUsers "$prefix/drive_c/Program Files/ZOT Firmware Update" \
  "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" "${user_key/HKCU/HKLM}"
