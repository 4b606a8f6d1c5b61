#!/usr/bin/env bash
# Installs, with apt, what the page needs when it is missing:
#   web/need.sh build     Emscripten, for `make web`
#   web/need.sh browser   Chromium, its driver and Selenium, for `make web-test`
set -euo pipefail
packages=()
case "${1:-}" in
  build)
    command -v emcc >/dev/null || packages+=(emscripten)
    ;;
  browser)
    command -v chromium >/dev/null || packages+=(chromium)
    command -v chromedriver >/dev/null || packages+=(chromium-driver)
    /usr/bin/python3 -c 'import selenium' 2>/dev/null || packages+=(python3-selenium)
    ;;
  *)
    echo "usage: web/need.sh build|browser" >&2
    exit 2
    ;;
esac
[ ${#packages[@]} -eq 0 ] && exit 0
echo "missing for the page: ${packages[*]}: installing with apt-get"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y "${packages[@]}"
