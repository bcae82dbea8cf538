# The instrument as a VST3 plug-in and a standalone application. The formats'
# shared code holds only JUCE's wrapper glue; everything else comes from
# tessavin_core and tessavin_juce.
juce_add_plugin(Tessavin
    PRODUCT_NAME "Tessavin"
    COMPANY_NAME "Quennet Audio"
    COMPANY_WEBSITE ""
    VERSION 1.0.0
    PLUGIN_MANUFACTURER_CODE Qnnt
    PLUGIN_CODE Tsvn
    FORMATS VST3 Standalone
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Synth
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(Tessavin
    PUBLIC
        tessavin_juce_config
    PRIVATE
        tessavin_core
        juce::juce_recommended_config_flags)

include(cmake/Vst3WrapperPatch.cmake)   # a bounds check in JUCE's VST3 wrapper

# The standalone application starts through an entry point of ours, which sets
# an unreadable framework settings file aside before the application reads it.
target_compile_definitions(Tessavin_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
target_sources(Tessavin_Standalone PRIVATE "${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneMain.cpp")
set_source_files_properties("${CMAKE_SOURCE_DIR}/plugin/standalone/StandaloneMain.cpp"
    TARGET_DIRECTORY Tessavin_Standalone
    PROPERTIES COMPILE_OPTIONS "$<TARGET_PROPERTY:tessavin_warnings,INTERFACE_COMPILE_OPTIONS>")
