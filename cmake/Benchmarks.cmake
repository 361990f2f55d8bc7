# Figures for speed targets; not a test. Run: build/mossglen_bench
add_executable(mossglen_bench "${CMAKE_SOURCE_DIR}/benchmarks/EngineBench.cpp")
target_include_directories(mossglen_bench PRIVATE "${MOSSGLEN_JUCE_DIR}/modules")
target_link_libraries(mossglen_bench PRIVATE Mossglen)
