# Shared by the build, test and bench scripts: configure a CMake tree with ccache.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${MOSSGLEN_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"

configure() {
    local dir="$1"
    shift
    cmake -S "$ROOT" -B "$dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache \
        -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        "$@" >/dev/null
}

build() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "$JOBS" --target "$@"
}
