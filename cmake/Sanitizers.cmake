# AddressSanitizer and UndefinedBehaviorSanitizer for every target, JUCE and the
# host test's own JUCE included, so that a fault is caught wherever it runs.
# Built by scripts/sanitize into a folder of its own; the plain build is untouched.
#
# Any report ends the process (no recovery), so ctest counts it as a failure.
# Frame pointers and line tables make the reports' stacks readable.
set(TESSAVIN_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_compile_options(${TESSAVIN_SANITIZER_FLAGS} -g1)
add_link_options(${TESSAVIN_SANITIZER_FLAGS})
