#!/usr/bin/env bash
# Builds the C libraries the browser build links, once, from Debian's source packages, into a cache
# folder outside the checkout (emscripten's own port downloads are not available on Debian).
# Prints the install prefix on its last line.
set -euo pipefail
cache="${TIDERUN_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tiderun-web}"
prefix="$cache/prefix"
src="$cache/src"
jobs="${TIDERUN_WEB_JOBS:-$(nproc)}"
mkdir -p "$prefix" "$src"

sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"

# apt-get source needs a deb-src line for the suite the machine runs.
ensure_deb_src() {
  if apt-get source --print-uris libsdl2 >/dev/null 2>&1; then return; fi
  local suite
  suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  echo "web deps: adding deb-src for $suite"
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$suite" | $sudo_cmd tee /etc/apt/sources.list.d/tiderun-src.sources >/dev/null
  $sudo_cmd apt-get update
}

# Unpacks source package $1 (Debian patches applied) and echoes its folder.
unpack() {
  local pkg="$1"
  local dir
  dir="$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  if [ -z "$dir" ]; then
    (cd "$src" && apt-get source "$pkg" >"$src/$pkg.fetch.log" 2>&1) ||
      { echo "web deps: apt-get source $pkg failed, see $src/$pkg.fetch.log" >&2; exit 1; }
    dir="$(find "$src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -n 1)"
  fi
  echo "$dir"
}

# cmake_lib NAME SOURCE-PACKAGE [cmake options...]: configure, build and install once.
cmake_lib() {
  local name="$1" pkg="$2"
  shift 2
  [ -f "$prefix/.done-$name" ] && return
  local dir
  dir="$(unpack "$pkg")"
  echo "web deps: building $name from $(basename "$dir")"
  rm -rf "$dir/build-web"
  emcmake cmake -S "$dir" -B "$dir/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$dir/build-web.log" 2>&1 &&
    cmake --build "$dir/build-web" -j "$jobs" >>"$dir/build-web.log" 2>&1 &&
    cmake --install "$dir/build-web" >>"$dir/build-web.log" 2>&1 ||
    { echo "web deps: $name failed, see $dir/build-web.log" >&2; tail -n 20 "$dir/build-web.log" >&2; exit 1; }
  touch "$prefix/.done-$name"
}

ensure_deb_src

cmake_lib sdl2 libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
cmake_lib bullet bullet -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
  -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON \
  -DBUILD_BULLET3=OFF -DUSE_GRAPHICAL_BENCHMARK=OFF
cmake_lib freetype freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cmake_lib sdl2_ttf libsdl2-ttf -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_INSTALL=ON
# Sounds are WAV only.
cmake_lib sdl2_mixer libsdl2-mixer -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF \
  -DSDL2MIXER_MP3=OFF -DSDL2MIXER_VORBIS=OFF -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_INSTALL=ON

# SQLite ships as one amalgamated C file: compiled straight into the game.
if [ ! -f "$prefix/.done-sqlite" ]; then
  dir="$(unpack sqlite3)"
  echo "web deps: building sqlite from $(basename "$dir")"
  work="$dir/build-web"
  rm -rf "$work" && mkdir -p "$work"
  (cd "$work" && ../configure --disable-tcl >/dev/null 2>&1 && make sqlite3.c >"$work.log" 2>&1) ||
    { echo "web deps: sqlite amalgamation failed, see $work.log" >&2; exit 1; }
  mkdir -p "$prefix/include" "$prefix/lib"
  emcc -O2 -c "$work/sqlite3.c" -o "$work/sqlite3.o" -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0
  emar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$work/sqlite3.h" "$work/sqlite3ext.h" "$prefix/include/"
  touch "$prefix/.done-sqlite"
fi

# Header-only libraries come from the host's Debian packages, copied so no host header leaks in.
mkdir -p "$prefix/include"
for d in glm nlohmann stb; do
  [ -d "$prefix/include/$d" ] || cp -r "/usr/include/$d" "$prefix/include/$d"
done
echo "$prefix"
