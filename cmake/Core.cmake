# The program's own code as two static libraries: the DSP core (engine/dsp/:
# every stage and kernel that needs neither the processor nor the parameter
# layout) and, above it, everything else. Both link the one JUCE library.

# Floating-point exceptions are never trapped or read, so the compiler may
# evaluate both sides of a select; without this, loops with a condition in
# them (clamps, silence tests) do not vectorise. Results are unchanged.
function(tessavin_own_code target)
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE tessavin_warnings juce::juce_recommended_config_flags)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -fno-trapping-math)
    endif()
endfunction()

file(GLOB TESSAVIN_DSP_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/engine/dsp/*.cpp")
add_library(tessavin_dsp STATIC ${TESSAVIN_DSP_SOURCES})
target_link_libraries(tessavin_dsp PUBLIC tessavin_juce)
tessavin_own_code(tessavin_dsp)

# The partial pass writes out the products it fuses into multiply-adds
# (multiplyAdd in PartialKernelsBody.inl) and the compiler fuses no others:
# which products round once then does not shift with the code around them.
set_source_files_properties(
    "${CMAKE_SOURCE_DIR}/engine/dsp/PartialKernelsBaseline.cpp"
    "${CMAKE_SOURCE_DIR}/engine/dsp/PartialKernelsAvx2.cpp"
    "${CMAKE_SOURCE_DIR}/engine/dsp/PartialKernelsAvx512.cpp"
    PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

file(GLOB TESSAVIN_CORE_SOURCES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/plugin/*.cpp"
    "${CMAKE_SOURCE_DIR}/engine/*.cpp"
    "${CMAKE_SOURCE_DIR}/editor/*.cpp"
    "${CMAKE_SOURCE_DIR}/panels/*.cpp"
    "${CMAKE_SOURCE_DIR}/tools/*.cpp")

add_library(tessavin_core STATIC ${TESSAVIN_CORE_SOURCES})
target_link_libraries(tessavin_core
    PUBLIC
        tessavin_dsp
        tessavin_juce
        tessavin_resources)
tessavin_own_code(tessavin_core)
