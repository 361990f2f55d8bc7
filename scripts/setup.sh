#!/usr/bin/env bash
# Installs what the build and the tests need on Debian 12 and unpacks JUCE 8
# from Debian's source package. Safe to run again: finished steps are skipped.
set -euo pipefail

JUCE_VERSION="8.0.6+ds-2"
DEPS_DIR="${MOSSGLEN_DEPS_DIR:-${XDG_CACHE_HOME:-${HOME:-/root}/.cache}/mossglen}"

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config dpkg-dev
    clang libclang-rt-14-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libxtst-dev
    libgtk-3-dev libwebkit2gtk-4.1-dev libcurl4-openssl-dev
    libflac-dev libvorbis-dev libpng-dev libjpeg-dev zlib1g-dev
    googletest libgtest-dev
    xvfb xauth openbox xdotool x11-utils xsettingsd x11-xserver-utils
    chromium
    fonts-noto-cjk fonts-dejavu-core
)

fail() { echo "setup: $*" >&2; exit 1; }

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || fail "run as root or install sudo"
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

# The page tests run on Node.js; machines that already carry a Node.js of their own keep it.
command -v node >/dev/null && command -v npm >/dev/null || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# JUCE 8 comes as a source package from Debian's next release; the deb-src
# entry reuses the archive this machine's apt already points at.
SRC_LIST=/etc/apt/sources.list.d/juce-src.sources
need_update=0
if [ ! -f "$SRC_LIST" ]; then
    uri=""
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        uri=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources)
    fi
    if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
        uri=$(awk '$1=="deb" && $0 !~ /security/ {for(i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' /etc/apt/sources.list)
    fi
    [ -n "$uri" ] || fail "could not find the Debian archive address in the apt configuration"
    $SUDO tee "$SRC_LIST" >/dev/null <<SRC
Types: deb-src
URIs: $uri
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    need_update=1
fi

JUCE_DIR="$DEPS_DIR/juce"
if [ "${#missing[@]}" -gt 0 ] || [ "$need_update" -eq 1 ] || [ ! -f "$JUCE_DIR/CMakeLists.txt" ]; then
    echo "setup: updating package lists"
    $SUDO apt-get update -q || fail "apt-get update failed"
fi

if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" || fail "package installation failed"
fi

if [ ! -f "$JUCE_DIR/CMakeLists.txt" ]; then
    mkdir -p "$DEPS_DIR"
    work=$(mktemp -d "$DEPS_DIR/src.XXXXXX")
    version="$JUCE_VERSION"
    if ! (cd "$work" && apt-get source -q "juce=$version" >/dev/null); then
        version=$(apt-cache showsrc juce 2>/dev/null | awk '/^Version: 8\./{print $2}' | sort -V | tail -n 1)
        [ -n "$version" ] || { rm -rf "$work"; fail "no JUCE 8 source package found in Debian's trixie archive"; }
        echo "setup: JUCE $JUCE_VERSION is no longer in the archive; using $version"
        (cd "$work" && apt-get source -q "juce=$version" >/dev/null) || { rm -rf "$work"; fail "apt-get source juce=$version failed"; }
    fi
    tree=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'juce-*' | head -n 1)
    [ -n "$tree" ] && [ -f "$tree/CMakeLists.txt" ] || { rm -rf "$work"; fail "the JUCE source package did not unpack as expected"; }
    rm -rf "$JUCE_DIR"
    mv "$tree" "$JUCE_DIR"
    echo "$version" > "$JUCE_DIR/.mossglen-juce-version"
    rm -rf "$work"
fi

echo "setup: JUCE $(cat "$JUCE_DIR/.mossglen-juce-version") at $JUCE_DIR"

# The page tests' npm packages (playwright-core only drives the system's
# Chromium; nothing downloads a browser).
PAGE_TESTS="$(cd "$(dirname "$0")/.." && pwd)/tests/page"
if [ ! -f "$PAGE_TESTS/node_modules/.package-lock.json" ] || [ "$PAGE_TESTS/package-lock.json" -nt "$PAGE_TESTS/node_modules/.package-lock.json" ]; then
    echo "setup: installing the page tests' npm packages"
    (cd "$PAGE_TESTS" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error) || fail "npm ci in tests/page failed"
fi
