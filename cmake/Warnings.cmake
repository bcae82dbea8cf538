# Warnings for our own code. JUCE's headers are included as system headers
# (see JuceModules.cmake), so what this reports is ours to fix.
add_library(tessavin_warnings INTERFACE)
target_compile_options(tessavin_warnings INTERFACE
    -Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wunused -Wcast-align -Wnull-dereference -Wno-missing-field-initializers)
