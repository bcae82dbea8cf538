# Embedded data items, looked up by name at run time (BinaryData::getNamedResource).
file(GLOB TESSAVIN_RESOURCE_FILES CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/resources/*.json"
    "${CMAKE_SOURCE_DIR}/resources/*.png"
    "${CMAKE_SOURCE_DIR}/resources/*.jpg"
    "${CMAKE_SOURCE_DIR}/resources/*.mid")

juce_add_binary_data(tessavin_resources
    HEADER_NAME BinaryData.h
    NAMESPACE BinaryData
    SOURCES ${TESSAVIN_RESOURCE_FILES})

# JUCE's rule re-embeds the files only when their list changes, not when a file
# does: make an edited table or picture rebuild the embedded data too.
add_custom_command(
    OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tessavin_resources/JuceLibraryCode/BinaryData1.cpp"
    DEPENDS ${TESSAVIN_RESOURCE_FILES}
    APPEND)
