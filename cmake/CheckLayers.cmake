# Checks that the program's layers depend only downwards:
#   core -> model -> engine -> instrument -> ui -> app
# Each file in Source/<layer> and Tests/<layer> (Tests/e2e counts as app) may
# include only headers of its own layer and the layers below it, whatever
# path the include spells (a relative "../ui/X.h" included). No GUI module of
# JUCE (juce_gui_basics, juce_graphics, ...) is included below ui, and core
# includes no JUCE at all: it is the device link, on hidapi alone.
#
# The shared test helpers (Tests/*.h, Tests/*.cpp, Tests/StandIns) belong to
# no layer folder: each counts as the highest layer of what it includes, so a
# core test including a helper that uses JUCE is caught as well.
#
# Usage: cmake -DROOT=<folder holding Source and Tests> -P CheckLayers.cmake
# Prints every offending line and fails when there is one.

cmake_minimum_required(VERSION 3.16)

if(NOT ROOT OR NOT IS_DIRECTORY "${ROOT}/Source")
    message(FATAL_ERROR "CheckLayers: ROOT must name a folder with Source/ in it (got \"${ROOT}\")")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(layer_names core model engine instrument ui app)
set(ui_layer 4)
set(juce_gui_modules juce_gui_basics juce_gui_extra juce_graphics juce_opengl juce_video juce_audio_utils
    juce_audio_plugin_client juce_product_unlocking)

# The layer index of a file from its folder; -1 for a shared test helper
# (Tests/*.h, Tests/*.cpp, Tests/StandIns), -2 for a file in no layer folder.
function(folder_layer path out)
    file(RELATIVE_PATH relative "${ROOT}" "${path}")
    string(REPLACE "/" ";" parts "${relative}")
    list(LENGTH parts depth)
    list(GET parts 1 folder)
    if(depth EQUAL 2)
        set(result -1)
    elseif(relative MATCHES "^Tests/StandIns/")
        set(result -1)
    elseif(relative MATCHES "^Tests/e2e/")
        list(FIND layer_names app result)
    else()
        list(FIND layer_names "${folder}" result)
        if(result EQUAL -1)
            set(result -2)
        endif()
    endif()
    if(depth EQUAL 2 AND relative MATCHES "^Source/")
        set(result -2)
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false
    "${ROOT}/Source/*.h" "${ROOT}/Source/*.cpp" "${ROOT}/Tests/*.h" "${ROOT}/Tests/*.cpp")

# Every header by its file name; a quoted include names a header by its file
# name (the targets' include folders are the layer folders).
set(all_files "")
set(faults "")
foreach(file IN LISTS files)
    folder_layer("${file}" layer)
    if(layer EQUAL -2)
        file(RELATIVE_PATH shown "${ROOT}" "${file}")
        list(APPEND faults "${shown}: in no layer folder, so no layer can be checked for it")
        continue()
    endif()
    list(APPEND all_files "${file}")
    set(layer_of_${file} ${layer})
    get_filename_component(name "${file}" NAME)
    if(file MATCHES "\\.h$")
        if(DEFINED header_${name})
            message(FATAL_ERROR "CheckLayers: two headers named ${name}: ${header_${name}} and ${file}; "
                                "an include of it cannot say which layer it means")
        endif()
        set(header_${name} "${file}")
    endif()
endforeach()

# What each file includes: "q:<path>" for a quoted include, "a:<path>" for <...>.
foreach(file IN LISTS all_files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    set(includes "")
    foreach(line IN LISTS lines)
        if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            list(APPEND includes "q:${CMAKE_MATCH_1}")
        elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
            list(APPEND includes "a:${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(includes_of_${file} "${includes}")
endforeach()

# The layer an include reaches: the header it names (a relative path is
# followed from the including file's folder), or for a JUCE module header
# model (juce_core and the other modules without a window) or ui (GUI).
# -1: a header outside the tree (the standard library, hidapi, gtest).
function(reached_layer file include out)
    string(SUBSTRING "${include}" 2 -1 path)
    get_filename_component(module "${path}" DIRECTORY)
    get_filename_component(name "${path}" NAME)
    set(result -1)
    if(name STREQUAL "JuceHeader.h" OR module MATCHES "^juce_" OR name MATCHES "^juce_.*\\.h$")
        string(REGEX REPLACE "/.*" "" module "${path}")
        string(REGEX REPLACE "\\.h$" "" module "${module}")
        list(FIND juce_gui_modules "${module}" gui)
        if(name STREQUAL "JuceHeader.h" OR NOT gui EQUAL -1)
            set(result ${ui_layer})
        else()
            set(result 1)
        endif()
    elseif(include MATCHES "^q:")
        get_filename_component(folder "${file}" DIRECTORY)
        get_filename_component(target "${path}" ABSOLUTE BASE_DIR "${folder}")
        if(NOT path MATCHES "/" OR NOT EXISTS "${target}")
            if(DEFINED header_${name})
                set(target "${header_${name}}")
            else()
                set(target "")
            endif()
        endif()
        if(NOT target STREQUAL "" AND DEFINED layer_of_${target})
            set(result ${layer_of_${target}})
        endif()
    endif()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# A shared helper counts as the highest layer it reaches; helpers include one
# another, so this is repeated until nothing changes.
set(helpers "")
foreach(file IN LISTS all_files)
    if(layer_of_${file} EQUAL -1)
        list(APPEND helpers "${file}")
        set(layer_of_${file} 0)
    endif()
endforeach()
set(changed TRUE)
while(changed)
    set(changed FALSE)
    foreach(file IN LISTS helpers)
        foreach(include IN LISTS includes_of_${file})
            reached_layer("${file}" "${include}" reached)
            if(reached GREATER layer_of_${file})
                set(layer_of_${file} ${reached})
                set(changed TRUE)
            endif()
        endforeach()
    endforeach()
endwhile()

foreach(file IN LISTS all_files)
    list(FIND helpers "${file}" is_helper)
    if(NOT is_helper EQUAL -1)
        continue()
    endif()
    set(layer ${layer_of_${file}})
    list(GET layer_names ${layer} layer_name)
    file(RELATIVE_PATH shown "${ROOT}" "${file}")
    foreach(include IN LISTS includes_of_${file})
        string(SUBSTRING "${include}" 2 -1 path)
        reached_layer("${file}" "${include}" reached)
        if(layer EQUAL 0 AND path MATCHES "(^|/)juce_|JuceHeader\\.h$")
            list(APPEND faults "${shown}: includes ${path}: core uses no JUCE, only hidapi")
        elseif(reached GREATER layer AND (path MATCHES "(^|/)juce_" OR path MATCHES "JuceHeader\\.h$"))
            list(APPEND faults "${shown}: includes ${path}: a GUI module below ui (${layer_name} has no window)")
        elseif(reached GREATER layer)
            list(GET layer_names ${reached} reached_name)
            list(APPEND faults "${shown}: includes ${path}, a header of ${reached_name}, above ${layer_name}")
        endif()
    endforeach()
endforeach()

list(LENGTH faults count)
if(count GREATER 0)
    string(REPLACE ";" "\n  " listed "${faults}")
    message(FATAL_ERROR "The layers core -> model -> engine -> instrument -> ui -> app depend only downwards; "
                        "${count} include(s) break that:\n  ${listed}")
endif()
list(LENGTH all_files checked)
message(STATUS "Layers checked: ${checked} files include only their own and lower layers")
