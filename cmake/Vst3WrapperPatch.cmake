# JUCE 7.0.5's VST3 wrapper stores a few bytes of its own after the plug-in's
# state, with their size in the last bytes of the state. It reads that size
# back unchecked, so a damaged saved state sends it outside the data and the
# host crashes before the instrument sees a byte (README, "JUCE's VST3
# wrapper"). No hook of the wrapper runs before that read, so the plug-in
# compiles a copy of the wrapper with cmake/patches/juce_VST3_Wrapper.patch
# applied. The patch must apply exactly: a JUCE with another wrapper stops the
# configuration here instead of building without the check.

set(TESSAVIN_VST3_WRAPPER_PATCH "${CMAKE_SOURCE_DIR}/cmake/patches/juce_VST3_Wrapper.patch")
set(TESSAVIN_JUCE_CLIENT_PATH "${TESSAVIN_JUCE_MODULE_PATH}/juce_audio_plugin_client")
set(TESSAVIN_PATCHED_CLIENT_PATH "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client")

find_program(TESSAVIN_PATCH_PROGRAM patch REQUIRED)

set(patch_work "${CMAKE_BINARY_DIR}/juce-patched/work")
file(REMOVE_RECURSE "${patch_work}")
file(COPY "${TESSAVIN_JUCE_CLIENT_PATH}/VST3/juce_VST3_Wrapper.cpp" DESTINATION "${patch_work}")
execute_process(
    COMMAND "${TESSAVIN_PATCH_PROGRAM}" --batch --forward --fuzz=0 --no-backup-if-mismatch --reject-file=-
            "${patch_work}/juce_VST3_Wrapper.cpp" "${TESSAVIN_VST3_WRAPPER_PATCH}"
    RESULT_VARIABLE patch_result
    OUTPUT_VARIABLE patch_output
    ERROR_VARIABLE patch_output)
if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "cmake/patches/juce_VST3_Wrapper.patch does not apply to "
                        "${TESSAVIN_JUCE_CLIENT_PATH}/VST3/juce_VST3_Wrapper.cpp:\n${patch_output}")
endif()

# Written only when their contents change, so a new configuration does not rebuild the wrapper.
configure_file("${patch_work}/juce_VST3_Wrapper.cpp" "${TESSAVIN_PATCHED_CLIENT_PATH}/VST3/juce_VST3_Wrapper.cpp" COPYONLY)
configure_file("${TESSAVIN_JUCE_CLIENT_PATH}/juce_audio_plugin_client_VST3.cpp"
               "${TESSAVIN_PATCHED_CLIENT_PATH}/juce_audio_plugin_client_VST3.cpp" COPYONLY)
file(REMOVE_RECURSE "${patch_work}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${TESSAVIN_VST3_WRAPPER_PATCH}" "${TESSAVIN_JUCE_CLIENT_PATH}/VST3/juce_VST3_Wrapper.cpp")

# The VST3 format's wrapper source becomes the patched copy.
get_target_property(wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(packaged_wrapper "${TESSAVIN_JUCE_CLIENT_PATH}/juce_audio_plugin_client_VST3.cpp")
list(FIND wrapper_sources "${packaged_wrapper}" packaged_index)
if(packaged_index EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 format no longer builds ${packaged_wrapper}: revisit cmake/Vst3WrapperPatch.cmake")
endif()
list(REMOVE_AT wrapper_sources ${packaged_index})
list(INSERT wrapper_sources ${packaged_index} "${TESSAVIN_PATCHED_CLIENT_PATH}/juce_audio_plugin_client_VST3.cpp")
set_target_properties(juce_audio_plugin_client_VST3 PROPERTIES INTERFACE_SOURCES "${wrapper_sources}")

# The copy's own includes ("../utility/...") resolve against the packaged module.
target_include_directories(Tessavin_VST3 PRIVATE "${TESSAVIN_JUCE_CLIENT_PATH}/VST3")

if(TESSAVIN_SANITIZE)
    # As for JUCE's other sources (cmake/Sanitizers.cmake).
    set_source_files_properties("${TESSAVIN_PATCHED_CLIENT_PATH}/juce_audio_plugin_client_VST3.cpp"
        TARGET_DIRECTORY Tessavin_VST3
        PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
endif()
