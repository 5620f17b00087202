#!/usr/bin/env bash
# Velmora's one entry point for people and CI.
#   ./velmora.sh run    set up, build and start the app
#   ./velmora.sh test   set up, build and run every test
#   ./velmora.sh build  set up and build only
set -euo pipefail
cd "$(dirname "$0")"

build_dir=${VELMORA_BUILD_DIR:-build}
jobs=${VELMORA_JOBS:-$(nproc)}

setup() {
  bash ./setup.sh
}

build() {
  setup
  export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/velmora-ccache}
  if [ ! -f "$build_dir/build.ninja" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$build_dir" --parallel "$jobs"
}

case "${1:-run}" in
  build)
    build
    ;;
  run)
    build
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
      if [ -n "${QX_SCREENSHOT:-}" ]; then
        export QT_QPA_PLATFORM=offscreen
      else
        echo "No display. Set QX_SCREENSHOT=out.png to render the window offscreen into an image." >&2
        exit 2
      fi
    fi
    exec "$build_dir/velmora"
    ;;
  test)
    build
    ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs"
    ;;
  *)
    echo "usage: $0 [run|test|build]" >&2
    exit 2
    ;;
esac
