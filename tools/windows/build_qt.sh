#!/usr/bin/env bash
# A static Qt for Windows (mingw-w64), cross-built from Debian's own Qt source
# package, the same version as the Qt that the Linux build uses, which serves
# as the host Qt (moc, rcc, uic). Built once into WORK; a later call reuses it
# while its inputs are unchanged.
#
#   tools/windows/build_qt.sh WORK     prints the prefix of the built Qt
set -euo pipefail
work=$(realpath -m "${1:?work directory}")
root=$(realpath "$(dirname "$0")/../..")
toolchain=$root/cmake/mingw-w64.cmake
prefix=$work/qt
mkdir -p "$work"

# Core, Gui, Widgets and Test, static, with the bundled libraries that Windows
# lacks. Tablet events are off: Debian's source leaves out the Wintab header.
options=(
  -DCMAKE_TOOLCHAIN_FILE="$toolchain"
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX="$prefix"
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -print-multiarch)/cmake"
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
  -DFEATURE_network=OFF -DFEATURE_sql=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF -DFEATURE_tabletevent=OFF -DFEATURE_zstd=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_freetype=OFF
  -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF
)

# What the built Qt depends on; a change to any of it builds Qt anew.
version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
inputs=$(printf '%s\n' "qt6-base $version" "$(x86_64-w64-mingw32-g++-posix --version | head -1)" \
  "$(sha256sum "$toolchain" | cut -d' ' -f1)" "${options[*]}")
if [ -f "$prefix/inputs" ] && [ "$(cat "$prefix/inputs")" = "$inputs" ]; then
  echo "$prefix"
  exit 0
fi

# The source package, through apt, with source entries made from this
# machine's own package entries in a private apt folder: nothing of the
# machine's apt state changes, and apt checks the download against the
# signed index.
source_dir=$work/qt-source
if [ ! -f "$source_dir/.version" ] || [ "$(cat "$source_dir/.version")" != "$version" ]; then
  apt=$work/apt
  rm -rf "$apt" "$source_dir"
  mkdir -p "$apt/sources.list.d" "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/download"
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^deb \(.*\)/deb-src \1/p' "$f"
  done >"$apt/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/sources.list.d/${f##*/}"
  done
  private_apt=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
               -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache" -o "APT::Sandbox::User=root")
  echo "windows: fetching the source of qt6-base $version" >&2
  # Entries that publish no sources fail here and are of no concern.
  apt-get "${private_apt[@]}" update -qq >&2 || true
  (cd "$apt/download" && apt-get "${private_apt[@]}" source --download-only -qq "qt6-base=$version" >&2)
  # Its own signature cannot be checked without Debian's developer keys;
  # apt has checked the files against the signed index above.
  dpkg-source -x "$apt/download"/qt6-base_*.dsc "$source_dir" >"$work/qt-source.log" 2>&1 \
    || { echo "windows: unpacking the source failed; see $work/qt-source.log" >&2; exit 1; }
  echo "$version" >"$source_dir/.version"
fi

echo "windows: building Qt for Windows (about an hour on two cores; once)" >&2
rm -rf "$work/qt-build" "$prefix"
cmake -S "$source_dir" -B "$work/qt-build" -G Ninja "${options[@]}" \
  >"$work/qt-configure.log" 2>&1 || { echo "windows: Qt's configuration failed; see $work/qt-configure.log" >&2; exit 1; }
cmake --build "$work/qt-build" >"$work/qt-build.log" 2>&1 \
  || { echo "windows: Qt's build failed; see $work/qt-build.log" >&2; exit 1; }
cmake --install "$work/qt-build" >/dev/null
echo "$inputs" >"$prefix/inputs"
echo "$prefix"
