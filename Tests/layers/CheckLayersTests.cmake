# Shows that the layer check catches what it is for: each case plants one
# include in a small tree of the program's shape and expects the check to
# fail naming it (or, for the clean cases, to pass). Then the real tree is
# checked. Usage: cmake -DCHECK=<CheckLayers.cmake> -DREAL_ROOT=<source folder>
# -DWORK=<scratch folder> -P CheckLayersTests.cmake

cmake_minimum_required(VERSION 3.16)

set(failures "")

# Writes the small tree: a header in each layer, every file including only
# what it may.
function(write_clean_tree root)
    file(REMOVE_RECURSE "${root}")
    file(WRITE "${root}/Source/core/Device.h" "#pragma once\n#include <hidapi/hidapi.h>\n#include <vector>\n")
    file(WRITE "${root}/Source/model/Settings.h" "#pragma once\n#include \"Device.h\"\n#include <juce_core/juce_core.h>\n")
    file(WRITE "${root}/Source/engine/Engine.h" "#pragma once\n#include \"Settings.h\"\n#include <juce_audio_devices/juce_audio_devices.h>\n")
    file(WRITE "${root}/Source/instrument/Instrument.h" "#pragma once\n#include \"../engine/Engine.h\"\n")
    file(WRITE "${root}/Source/ui/Window.h" "#pragma once\n#include \"Instrument.h\"\n#include <juce_gui_basics/juce_gui_basics.h>\n")
    file(WRITE "${root}/Source/app/Main.cpp" "#include \"Window.h\"\n")
    file(WRITE "${root}/Tests/TestTime.h" "#pragma once\n#include <chrono>\n")
    file(WRITE "${root}/Tests/LoopWait.h" "#pragma once\n#include <juce_events/juce_events.h>\n")
    file(WRITE "${root}/Tests/StandIns/FakeDevice.h" "#pragma once\n#include \"Device.h\"\n")
    file(WRITE "${root}/Tests/core/DeviceTests.cpp" "#include \"FakeDevice.h\"\n#include \"TestTime.h\"\n#include <gtest/gtest.h>\n")
    file(WRITE "${root}/Tests/model/SettingsTests.cpp" "#include \"Settings.h\"\n#include \"LoopWait.h\"\n")
    file(WRITE "${root}/Tests/e2e/Driver.cpp" "#include \"Window.h\"\n")
endfunction()

# name | file to write | its content | text the failure must show ("" = must pass)
set(cases
    "CleanTree|||"
    "RelativePathUpwards|Source/model/Extra.cpp|#include \"../ui/Window.h\"|Source/model/Extra.cpp: includes ../ui/Window.h, a header of ui, above model"
    "HeaderOfAHigherLayer|Source/engine/Extra.cpp|#include \"Instrument.h\"|Source/engine/Extra.cpp: includes Instrument.h, a header of instrument, above engine"
    "GuiModuleInEngine|Source/engine/Extra.cpp|#include <juce_graphics/juce_graphics.h>|includes juce_graphics/juce_graphics.h: a GUI module below ui"
    "GuiModuleInModel|Source/model/Extra.h|  #  include <juce_gui_basics/juce_gui_basics.h>|Source/model/Extra.h: includes juce_gui_basics/juce_gui_basics.h: a GUI module below ui"
    "GuiModuleInInstrument|Source/instrument/Extra.cpp|#include <juce_gui_extra/juce_gui_extra.h>|a GUI module below ui (instrument has no window)"
    "JuceHeaderInModel|Source/model/Extra.cpp|#include <JuceHeader.h>|includes JuceHeader.h: a GUI module below ui"
    "JuceInCore|Source/core/Extra.cpp|#include <juce_core/juce_core.h>|Source/core/Extra.cpp: includes juce_core/juce_core.h: core uses no JUCE"
    "TestOfALowerLayer|Tests/engine/Extra.cpp|#include \"Window.h\"|Tests/engine/Extra.cpp: includes Window.h, a header of ui, above engine"
    "HelperUsingJuceInCoreTests|Tests/core/Extra.cpp|#include \"LoopWait.h\"|Tests/core/Extra.cpp: includes LoopWait.h, a header of model, above core"
    "SameLayerByRelativePath|Source/ui/Extra.cpp|#include \"./Window.h\"|"
    "FolderOfNoLayer|Source/misc/Extra.cpp|#include <vector>|Source/misc/Extra.cpp: in no layer folder"
)

foreach(case IN LISTS cases)
    string(REPLACE "|" ";" fields "${case}")
    list(LENGTH fields count)
    while(count LESS 4)
        list(APPEND fields "")
        math(EXPR count "${count} + 1")
    endwhile()
    list(GET fields 0 name)
    list(GET fields 1 planted)
    list(GET fields 2 content)
    list(GET fields 3 expected)

    set(root "${WORK}/${name}")
    write_clean_tree("${root}")
    if(NOT planted STREQUAL "")
        file(WRITE "${root}/${planted}" "${content}\n")
    endif()
    execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(expected STREQUAL "")
        if(NOT result EQUAL 0)
            list(APPEND failures "${name}: expected the check to pass, it failed:\n${output}")
        endif()
    else()
        string(FIND "${output}" "${expected}" at)
        if(result EQUAL 0)
            list(APPEND failures "${name}: the planted include in ${planted} was not caught")
        elseif(at EQUAL -1)
            list(APPEND failures "${name}: failed without saying \"${expected}\":\n${output}")
        endif()
    endif()
endforeach()

execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${REAL_ROOT} -P "${CHECK}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    list(APPEND failures "the program's own tree:\n${output}")
endif()

list(LENGTH failures count)
if(count GREATER 0)
    string(REPLACE ";" "\n" listed "${failures}")
    message(FATAL_ERROR "${count} layer check case(s) failed:\n${listed}")
endif()
list(LENGTH cases count)
message(STATUS "Layer check: ${count} planted trees judged as expected; the program's own tree passes")
