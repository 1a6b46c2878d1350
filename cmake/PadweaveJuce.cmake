# JUCE's modules are interface libraries: every target that links one would
# compile the module's sources again. Padweave compiles each module once, into
# two static libraries:
#   PadweaveJuceBase  the modules that need no display (core, events, data
#                     structures, audio devices for the MIDI ports), used by
#                     the device link's neighbours, the model and the engine;
#   PadweaveJuceGui   the window's modules (graphics, gui basics), on top.
# So the model and engine tests link no GUI module and run without a display.

set(PADWEAVE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_APPLICATION_NAME_STRING="Padweave"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

# What a user of these modules needs from them, without their sources: include
# paths and definitions, taken from each module's own target.
function(padweave_use_juce_modules target)
    foreach(module IN LISTS ARGN)
        target_include_directories(${target} SYSTEM INTERFACE
            $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_definitions(${target} INTERFACE
            $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    endforeach()
endfunction()

set(PADWEAVE_JUCE_BASE_MODULES juce_core juce_events juce_data_structures juce_audio_basics juce_audio_devices)
set(PADWEAVE_JUCE_GUI_MODULES juce_graphics juce_gui_basics)

add_library(PadweaveJuceBase STATIC)
# Linked privately so that the modules' sources compile into this library
# alone; their link dependencies (ALSA, zlib, pthread, ...) still reach the
# executables.
target_link_libraries(PadweaveJuceBase
    PRIVATE juce::juce_audio_devices juce::juce_data_structures
    PUBLIC juce::juce_recommended_config_flags)
target_compile_definitions(PadweaveJuceBase PUBLIC ${PADWEAVE_JUCE_DEFINITIONS})
# JUCE names its sequencer client after the running JUCEApplication, and
# "JUCE" where there is none: the program without a window has none, and
# "aconnect Padweave:0 ..." must find it all the same.
target_compile_definitions(PadweaveJuceBase PRIVATE JUCE_ALSA_MIDI_NAME=JUCE_APPLICATION_NAME_STRING)
padweave_use_juce_modules(PadweaveJuceBase ${PADWEAVE_JUCE_BASE_MODULES})

add_library(PadweaveJuceGui STATIC)
foreach(module IN LISTS PADWEAVE_JUCE_GUI_MODULES)
    get_target_property(module_sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
    target_sources(PadweaveJuceGui PRIVATE ${module_sources})
endforeach()
padweave_use_juce_modules(PadweaveJuceGui ${PADWEAVE_JUCE_GUI_MODULES})
target_link_libraries(PadweaveJuceGui
    PUBLIC
        PadweaveJuceBase
        juce::pkgconfig_juce_graphics_LINUX_DEPS
        # Debian's JUCE decodes images with the system's libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
# The module sources see their own interface too.
get_target_property(gui_defs PadweaveJuceGui INTERFACE_COMPILE_DEFINITIONS)
get_target_property(gui_dirs PadweaveJuceGui INTERFACE_INCLUDE_DIRECTORIES)
target_compile_definitions(PadweaveJuceGui PRIVATE ${gui_defs})
target_include_directories(PadweaveJuceGui SYSTEM PRIVATE ${gui_dirs})
