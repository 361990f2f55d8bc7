# JUCE comes from the tree that scripts/setup.sh unpacks; nothing of it is copied here.
if(DEFINED ENV{XDG_CACHE_HOME})
    set(_mossglen_cache "$ENV{XDG_CACHE_HOME}")
else()
    set(_mossglen_cache "$ENV{HOME}/.cache")
endif()

set(MOSSGLEN_JUCE_DIR "${_mossglen_cache}/mossglen/juce" CACHE PATH "JUCE 8 source tree")

if(NOT EXISTS "${MOSSGLEN_JUCE_DIR}/CMakeLists.txt")
    message(FATAL_ERROR "No JUCE tree at ${MOSSGLEN_JUCE_DIR}: run scripts/setup.sh first")
endif()

# JUCE builds its build tool, juceaide, with the compilers in the environment, where CMake has put
# this tree's. The system's default ones build it in every tree instead (the tool's code is the same
# whatever the tree builds), so that ccache compiles it once, not once more for the clang tree.
set(ENV{CC} cc)
set(ENV{CXX} c++)
add_subdirectory("${MOSSGLEN_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)
