# AddressSanitizer and UndefinedBehaviorSanitizer for every target, JUCE and the
# host test's own JUCE included, so that a fault is caught wherever it runs.
# Built by scripts/sanitize into a folder of its own; the plain build is untouched.
#
# Any report ends the process (no recovery), so ctest counts it as a failure.
# Frame pointers and line tables make the reports' stacks readable.
set(TESSAVIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${TESSAVIN_SANITIZER_FLAGS} -g1)
add_link_options(${TESSAVIN_SANITIZER_FLAGS})

# JUCE 7.0.5's MemoryBlock copies an empty block with memcpy (null, null, 0),
# which every assignment of a juce::URL does (HyperlinkButton::setURL among
# them). That check is left out for JUCE's own module sources only; our code
# keeps it.
get_target_property(TESSAVIN_SANITIZE_JUCE_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)
file(GLOB TESSAVIN_JUCE_MODULE_SOURCES "${TESSAVIN_SANITIZE_JUCE_PATH}/*/*.cpp")
set_source_files_properties(${TESSAVIN_JUCE_MODULE_SOURCES} PROPERTIES COMPILE_OPTIONS -fno-sanitize=nonnull-attribute)
