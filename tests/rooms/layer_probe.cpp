// Compiled alone by the layer tests (tests/rooms/CMakeLists.txt) with one firmware layer's
// include folders and PROBE_HEADER naming a header: one the layer may use must compile, one above
// it or in the simulator must not be found.
#include PROBE_HEADER
