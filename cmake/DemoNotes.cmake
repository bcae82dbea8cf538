# The demo notes generator: writes resources/DemoNotes.mid from the score it
# holds. A console program of its own, never linked into the plug-in; a test
# runs it and compares its output with the committed file.
add_executable(tessavin_demo_notes "${CMAKE_SOURCE_DIR}/resources/demonotes/DemoNotesGenerator.cpp")
target_link_libraries(tessavin_demo_notes PRIVATE tessavin_warnings)
