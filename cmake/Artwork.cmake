# The artwork generator: draws the faceplate and the hardware pictures into
# resources/. A console program of its own, never linked into the plug-in; a
# test runs it and compares its output with the committed pictures.
add_executable(tessavin_artwork "${CMAKE_SOURCE_DIR}/resources/artwork/ArtworkGenerator.cpp")
target_include_directories(tessavin_artwork PRIVATE "${CMAKE_SOURCE_DIR}")
target_link_libraries(tessavin_artwork PRIVATE
    tessavin_juce tessavin_warnings juce::juce_recommended_config_flags)
