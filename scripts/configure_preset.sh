# configure_preset NAME: runs `cmake --preset NAME`, quietly. A build folder that an older set-up
# configured with another generator (make) gets a fresh cache first, since CMake cannot switch
# generators in place; the sources are untouched, the folder is rebuilt once.
configure_preset() {
  local folder="build/$1"
  if [ -f "$folder/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$folder/CMakeCache.txt"; then
    echo "build/$1 was set up for another generator: configuring it afresh for Ninja"
    rm -rf "$folder/CMakeCache.txt" "$folder/CMakeFiles"
  fi
  cmake --preset "$1" >/dev/null
}
