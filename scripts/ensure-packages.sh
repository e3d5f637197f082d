# Sourced by the set-up scripts: ensure_packages PKG... installs through apt-get only what is
# missing (as root, or through sudo), updating the package lists once first.
ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    if [ -z "${TRAVIK_APT_UPDATED:-}" ]; then
        "${sudo[@]}" apt-get update -qq
        export TRAVIK_APT_UPDATED=1
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What every build of the console needs.
TRAVIK_BUILD_PACKAGES=(cmake ninja-build g++ libasio-dev zlib1g-dev qt6-base-dev qt6-qpa-plugins
                       libgl-dev fonts-dejavu-core libsocketcan-dev)
