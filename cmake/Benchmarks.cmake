# Speed and memory are measured here, never asserted in a test.
find_package(benchmark REQUIRED)
file(GLOB TESSAVIN_BENCH_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/bench/*.cpp")
add_executable(tessavin_bench ${TESSAVIN_BENCH_SOURCES})
target_link_libraries(tessavin_bench PRIVATE
    tessavin_core tessavin_warnings juce::juce_recommended_config_flags benchmark::benchmark)
