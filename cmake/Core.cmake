# The program's own code as one static library.
file(GLOB TESSAVIN_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/panels/*.cpp"
    "${CMAKE_SOURCE_DIR}/tools/*.cpp")

add_library(tessavin_core STATIC ${TESSAVIN_CORE_SOURCES})
target_include_directories(tessavin_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_link_libraries(tessavin_core
    PUBLIC
        tessavin_juce
        tessavin_resources
    PRIVATE
        tessavin_warnings
        juce::juce_recommended_config_flags)

# Floating-point exceptions are never trapped or read, so the compiler may
# evaluate both sides of a select; without this, loops with a condition in
# them (clamps, silence tests) do not vectorise. Results are unchanged.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(tessavin_core PRIVATE -fno-trapping-math)
endif()
