# Shared by the build, test and bench scripts: configure a CMake tree with ccache.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${MOSSGLEN_JOBS:-$(nproc)}"
CACHE_ROOT="${XDG_CACHE_HOME:-${HOME:-/root}/.cache}"
export MOSSGLEN_DEPS_DIR="${MOSSGLEN_DEPS_DIR:-$CACHE_ROOT/mossglen}"
export CCACHE_DIR="${CCACHE_DIR:-$CACHE_ROOT/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
# Paths below the checkout hash alike in every build folder and every clone; so do the fuzz and
# ThreadSanitizer trees, built with debug information, which ccache would otherwise key by folder.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

configure() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DMOSSGLEN_JUCE_DIR="$MOSSGLEN_DEPS_DIR/juce" \
        "$@" >/dev/null
}

build() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "$JOBS" --target "$@"
}
