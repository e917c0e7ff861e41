# Sourced by the install tests. An install from the build directory
# rewrites its records of the last install (CMake's manifest and the one
# the uninstall target goes by); they are the user's, of their own install,
# so they are put back as they were when the test ends.
#   keep_install_records BUILD_DIR SCRATCH_PREFIX
keep_install_records() {
  kept=$2.records
  rm -rf "$kept" && mkdir -p "$kept" || exit 1
  for f in install_manifest.txt vmsel-install-manifest.txt; do
    [ ! -f "$1/$f" ] || cp -p "$1/$f" "$kept/$f"
  done
  records_build=$1
  trap 'for f in install_manifest.txt vmsel-install-manifest.txt; do
          if [ -f "$kept/$f" ]; then mv "$kept/$f" "$records_build/$f"; else rm -f "$records_build/$f"; fi
        done; rm -rf "$kept"' EXIT
}
