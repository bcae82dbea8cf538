# One static library holding every JUCE module the instrument uses, compiled once
# and linked by the plug-in formats, the tests and the benchmarks.

# Settings that change JUCE's own declarations: everything that includes a JUCE
# header must see the same values, so they travel as a public interface.
add_library(tessavin_juce_config INTERFACE)
target_compile_definitions(tessavin_juce_config INTERFACE
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    $<IF:$<CONFIG:Debug>,DEBUG=1 _DEBUG=1,NDEBUG=1 _NDEBUG=1>)

set(TESSAVIN_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_processors juce_audio_utils juce_audio_formats
    juce_audio_devices juce_dsp)

foreach(module IN LISTS TESSAVIN_JUCE_MODULES)
    target_compile_definitions(tessavin_juce_config INTERFACE JUCE_MODULE_AVAILABLE_${module}=1)
endforeach()

get_target_property(TESSAVIN_JUCE_MODULE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)
target_include_directories(tessavin_juce_config SYSTEM INTERFACE
    "${TESSAVIN_JUCE_MODULE_PATH}"
    "${TESSAVIN_JUCE_MODULE_PATH}/juce_audio_processors/format_types/VST3_SDK")

add_library(tessavin_juce STATIC)
target_link_libraries(tessavin_juce
    PUBLIC
        tessavin_juce_config
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS   # Debian's JUCE uses the system libpng and libjpeg
    PRIVATE
        juce::juce_recommended_config_flags)
foreach(module IN LISTS TESSAVIN_JUCE_MODULES)
    target_link_libraries(tessavin_juce PRIVATE juce::${module})
endforeach()
# JUCE's own headers warn under GCC 12; that is not ours to fix.
target_compile_options(tessavin_juce PRIVATE -w)

# The standalone application can play through JACK where there is no sound
# card (a build server, a container): JUCE loads the JACK library at run time,
# and only the audio-devices module reads the switch.
set_source_files_properties("${TESSAVIN_JUCE_MODULE_PATH}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY tessavin_juce
    PROPERTIES COMPILE_DEFINITIONS JUCE_JACK=1)
