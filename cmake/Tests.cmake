# Unit and integration tests (GoogleTest through ctest), and the end-to-end host
# test that loads the built VST3 bundle the way a host does.
find_package(GTest REQUIRED)
include(GoogleTest)

# Time limits per test; the sanitized build runs several times slower.
if(TESSAVIN_SANITIZE)
    set(TESSAVIN_TEST_TIMEOUT 1500)
    set(TESSAVIN_PROCESS_TEST_TIMEOUT 600)
    set(TESSAVIN_DISCOVERY_TIMEOUT 300)
else()
    set(TESSAVIN_TEST_TIMEOUT 300)
    set(TESSAVIN_PROCESS_TEST_TIMEOUT 120)
    set(TESSAVIN_DISCOVERY_TIMEOUT 60)
endif()

file(GLOB_RECURSE TESSAVIN_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/*.cpp")
list(FILTER TESSAVIN_TEST_SOURCES EXCLUDE REGEX "/tests/host/")

add_executable(tessavin_tests ${TESSAVIN_TEST_SOURCES})
target_link_libraries(tessavin_tests PRIVATE
    tessavin_core tessavin_warnings juce::juce_recommended_config_flags GTest::gtest)

# A JUCE assertion or a leak report fails the test instead of scrolling past.
set(TESSAVIN_TEST_FAILURES "JUCE Assertion failure|Leaked objects detected")

gtest_discover_tests(tessavin_tests
    DISCOVERY_TIMEOUT ${TESSAVIN_DISCOVERY_TIMEOUT}
    PROPERTIES FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}" TIMEOUT ${TESSAVIN_TEST_TIMEOUT})

# The host test builds its own JUCE with VST3 hosting switched on; it must not
# share the plug-in's JUCE, exactly as a third-party host would not.
file(GLOB TESSAVIN_HOST_TEST_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/tests/host/*.cpp")
add_executable(tessavin_host_tests ${TESSAVIN_HOST_TEST_SOURCES}
    "${CMAKE_SOURCE_DIR}/plugin/ParameterLayout.cpp")
target_include_directories(tessavin_host_tests PRIVATE "${CMAKE_SOURCE_DIR}")
target_compile_definitions(tessavin_host_tests PRIVATE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    TESSAVIN_VST3_BUNDLE="$<TARGET_GENEX_EVAL:Tessavin_VST3,$<TARGET_PROPERTY:Tessavin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
target_link_libraries(tessavin_host_tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    GTest::gtest)
target_compile_options(tessavin_host_tests PRIVATE -w)
add_dependencies(tessavin_host_tests Tessavin_VST3)

gtest_discover_tests(tessavin_host_tests
    TEST_PREFIX "Host."
    DISCOVERY_TIMEOUT ${TESSAVIN_DISCOVERY_TIMEOUT}
    PROPERTIES FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}" TIMEOUT ${TESSAVIN_TEST_TIMEOUT})

# The DSP core includes nothing from above it (engine/dsp/ alone).
add_test(NAME Layers.DspIncludesNothingAbove
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/CheckDspIncludes.cmake)

# The entry points a VST3 host looks up in the module.
add_test(NAME Host.ExportsVst3EntryPoints
    COMMAND sh -c "so=\"$1\"; for s in GetPluginFactory ModuleEntry ModuleExit; do nm -D --defined-only \"$so\" | grep -qw \"$s\" || { echo \"missing $s\"; exit 1; }; done" _
            "$<TARGET_FILE:Tessavin_VST3>")

# TESSAVIN_INSTRUCTION_SET, read once as the engine loads: a process that
# names a build starts on it, and the plug-in says once when a value names none.
foreach(set baseline avx2)
    add_test(NAME InstructionSetChoice.ProcessStartsOn.${set}
        COMMAND $<TARGET_FILE:tessavin_tests> --gtest_also_run_disabled_tests
                --gtest_filter=InstructionSetChoice.DISABLED_TheProcessStartsOnTheBuildTheVariableNames)
    set_tests_properties(InstructionSetChoice.ProcessStartsOn.${set} PROPERTIES
        ENVIRONMENT "TESSAVIN_INSTRUCTION_SET=${set}"
        FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}"
        TIMEOUT ${TESSAVIN_PROCESS_TEST_TIMEOUT})
endforeach()
add_test(NAME Host.InstructionSetNoticeOnce
    COMMAND $<TARGET_FILE:tessavin_host_tests> --gtest_also_run_disabled_tests
            --gtest_filter=PluginModule.DISABLED_SaysOnceWhenTheInstructionSetNamesNoBuild)
set_tests_properties(Host.InstructionSetNoticeOnce PROPERTIES
    ENVIRONMENT "TESSAVIN_INSTRUCTION_SET="
    FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}"
    TIMEOUT ${TESSAVIN_PROCESS_TEST_TIMEOUT})

# The artwork and demo-notes tests run their generators and compare with the
# committed files.
add_dependencies(tessavin_tests tessavin_artwork tessavin_demo_notes)
target_compile_definitions(tessavin_tests PRIVATE
    TESSAVIN_ARTWORK_GENERATOR="$<TARGET_FILE:tessavin_artwork>"
    TESSAVIN_DEMO_NOTES_GENERATOR="$<TARGET_FILE:tessavin_demo_notes>"
    TESSAVIN_RESOURCES_FOLDER="${CMAKE_SOURCE_DIR}/resources"
    TESSAVIN_TESTS_FOLDER="${CMAKE_SOURCE_DIR}/tests")

# The standalone application's own runs (screenshot pass, demo tour) start a
# copy of the built program.
add_dependencies(tessavin_tests Tessavin_Standalone)
target_compile_definitions(tessavin_tests PRIVATE
    TESSAVIN_STANDALONE_APP="$<TARGET_FILE:Tessavin_Standalone>")

# Editors that need a process of their own: the layout mode is read once per
# process (standalone cases, forced inside the test), and the window size
# follows the screen (each on a virtual screen of known size).
function(tessavin_editor_process_test name filter)
    cmake_parse_arguments(ARG "" "SCREEN" "ENV" ${ARGN})
    set(command $<TARGET_FILE:tessavin_tests> --gtest_also_run_disabled_tests --gtest_filter=${filter})
    if(ARG_SCREEN)
        set(command xvfb-run -a -s "-screen 0 ${ARG_SCREEN}x24" ${command})
    endif()
    add_test(NAME ${name} COMMAND ${command})
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "TESSAVIN_LAYOUT=;TESSAVIN_SCREEN=;TESSAVIN_AUTORUN=;${ARG_ENV}"
        FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}"
        TIMEOUT ${TESSAVIN_PROCESS_TEST_TIMEOUT})
endfunction()

tessavin_editor_process_test(Editor.StandalonePhonePortrait
    StandaloneEditor.DISABLED_PhonePortraitOpensWithItsFourTabs
    ENV "TESSAVIN_LAYOUT=phone;TESSAVIN_SCREEN=402x778")
tessavin_editor_process_test(Editor.StandaloneDesktopPreviewHeader
    StandaloneEditor.DISABLED_DesktopWindowHasThePreviewHeader)
tessavin_editor_process_test(Editor.StandaloneDesktopAudition
    StandaloneEditor.DISABLED_DesktopSettingsPageHasTheAuditionSection)
tessavin_editor_process_test(Editor.StandaloneTabletKeyboardPage
    StandaloneEditor.DISABLED_TabletSettingsPageIsTheKeyboardPage
    ENV "TESSAVIN_LAYOUT=tablet")
tessavin_editor_process_test(Editor.StandalonePhoneSettingsPage
    StandaloneEditor.DISABLED_PhoneSettingsPageCarriesTheHeaderAndHardwareDrawsOutlines
    ENV "TESSAVIN_LAYOUT=phone;TESSAVIN_SCREEN=402x778")
tessavin_editor_process_test(Editor.PluginWindowOnLowScreen
    PluginWindowOnScreen.DISABLED_OpensAt942x594OnALowScreen SCREEN 1920x700)
tessavin_editor_process_test(Editor.PluginWindowOnFullHdScreen
    PluginWindowOnScreen.DISABLED_OpensAtItsDesignSizeOnAFullHdScreen SCREEN 1920x1080)

# The plug-in's editor opened by a host through its VST3 view, on a known screen.
add_test(NAME Host.EditorOnFullHdScreen
    COMMAND xvfb-run -a -s "-screen 0 1920x1080x24"
            $<TARGET_FILE:tessavin_host_tests> --gtest_filter=LoadedPlugin.OpensItsEditorThroughItsView)
set_tests_properties(Host.EditorOnFullHdScreen PROPERTIES
    FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}|SKIPPED"
    TIMEOUT ${TESSAVIN_PROCESS_TEST_TIMEOUT})
tessavin_editor_process_test(Editor.PresetStripKeyboardFocus
    PresetStripOnScreen.DISABLED_* SCREEN 1920x1080)
tessavin_editor_process_test(Editor.OnScreenBehaviours
    EditorOnScreen.DISABLED_* SCREEN 1920x1080)

# The README's commands that run headless, taken from README.md itself, with the
# variables and files it names (scripts/check-readme). They name the plain
# build's products, the benchmarks among them.
if(TESSAVIN_BUILD_BENCHMARKS AND NOT TESSAVIN_SANITIZE)
    add_test(NAME Readme.CommandsWork COMMAND "${CMAKE_SOURCE_DIR}/scripts/check-readme")
    set_tests_properties(Readme.CommandsWork PROPERTIES
        ENVIRONMENT "TESSAVIN_BUILD_DIR=${CMAKE_BINARY_DIR}"
        FAIL_REGULAR_EXPRESSION "${TESSAVIN_TEST_FAILURES}"
        TIMEOUT ${TESSAVIN_PROCESS_TEST_TIMEOUT})
endif()
