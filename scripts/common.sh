# Shared by the scripts: the repository root and a build helper.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

# configure_and_build <build dir> <cmake options...>
configure_and_build() {
  local dir="$1"
  shift
  cmake -S "$root" -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

# Lets ccache reuse objects across clones of the repository in other folders
# (debug builds would otherwise key every object by its build folder).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
