# One library per area. Sources are every .cpp/.h below src/<area>/ except its ui/ folder,
# which becomes a library of its own through kestrine_add_area_ui().
#
#   kestrine_add_area(<area> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   kestrine_add_area_ui(<area> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   kestrine_add_area_tests(<area> [DEPS ...] [GUI])
#   kestrine_use_precompiled_headers(<target> LOGIC|UI|TESTS|UI_TESTS)

set(KESTRINE_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")

option(KESTRINE_PRECOMPILED_HEADERS "Precompile the Qt, standard and test headers most sources include" ON)

# Headers most sources include, precompiled once per kind in a host target and reused by every
# target of that kind. A host links only the libraries whose headers it precompiles: GCC rejects a
# precompiled header built with a macro (such as QT_NETWORK_LIB) that the using target lacks.
set(KESTRINE_PCH_LOGIC
    <algorithm> <array> <chrono> <cmath> <cstdint> <functional> <map> <memory> <optional> <set>
    <string> <unordered_map> <utility> <variant> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDebug> <QDir> <QFile> <QFileInfo> <QHash> <QList>
    <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QString> <QStringList> <QUrl> <QVariant>
    <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(KESTRINE_PCH_UI ${KESTRINE_PCH_LOGIC}
    <QApplication> <QColor> <QDialog> <QFrame> <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu>
    <QMouseEvent> <QPainter> <QPushButton> <QScrollArea> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)
set(KESTRINE_PCH_TEST_EXTRAS <gtest/gtest.h> <QElapsedTimer> <QTemporaryDir>)
set(KESTRINE_PCH_TESTS ${KESTRINE_PCH_LOGIC} ${KESTRINE_PCH_TEST_EXTRAS})
set(KESTRINE_PCH_UI_TESTS ${KESTRINE_PCH_UI} ${KESTRINE_PCH_TEST_EXTRAS})

set(KESTRINE_UNITY_BATCH 8 CACHE STRING
    "Sources of one library or test executable compiled together as one unit (1 compiles each alone)")

set(_kestrine_pch_libs_LOGIC Qt6::Core QCoro6::Core nlohmann_json::nlohmann_json)
set(_kestrine_pch_libs_UI ${_kestrine_pch_libs_LOGIC} Qt6::Widgets)
set(_kestrine_pch_libs_TESTS ${_kestrine_pch_libs_LOGIC} GTest::gtest)
set(_kestrine_pch_libs_UI_TESTS ${_kestrine_pch_libs_UI} GTest::gtest)

function(kestrine_use_precompiled_headers target kind)
    if(NOT KESTRINE_PRECOMPILED_HEADERS)
        return()
    endif()
    string(TOLOWER "kestrine_pch_${kind}" host)
    if(NOT TARGET ${host})
        set(source "${PROJECT_BINARY_DIR}/${host}.cpp")
        if(NOT EXISTS "${source}")
            file(WRITE "${source}" "// Host of the ${kind} precompiled header.\n")
        endif()
        add_library(${host} OBJECT "${source}")
        set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTORCC OFF)
        target_link_libraries(${host} PRIVATE ${_kestrine_pch_libs_${kind}})
        target_precompile_headers(${host} PRIVATE ${KESTRINE_PCH_${kind}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

function(_kestrine_collect out dir exclude_ui)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    if(exclude_ui)
        list(FILTER files EXCLUDE REGEX "^${dir}/ui/")
    endif()
    # A subfolder with a CMakeLists.txt of its own is a library of its own.
    file(GLOB nested_lists "${dir}/*/CMakeLists.txt")
    foreach(lists IN LISTS nested_lists)
        get_filename_component(nested "${lists}" DIRECTORY)
        list(FILTER files EXCLUDE REGEX "^${nested}/")
    endforeach()
    set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_kestrine_library target dir exclude_ui)
    cmake_parse_arguments(ARG "" "" "PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
    _kestrine_collect(sources "${dir}" ${exclude_ui})
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC "${KESTRINE_SOURCE_ROOT}")
    target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    _kestrine_unity_groups(${target} ${target} ${sources})
    if(Qt6::Widgets IN_LIST ARG_PUBLIC_DEPS OR Qt6::Widgets IN_LIST ARG_PRIVATE_DEPS)
        kestrine_use_precompiled_headers(${target} UI)
    else()
        kestrine_use_precompiled_headers(${target} LOGIC)
    endif()
endfunction()

function(kestrine_add_area area)
    _kestrine_library(kestrine_${area} "${KESTRINE_SOURCE_ROOT}/${area}" TRUE ${ARGN})
endfunction()

function(kestrine_add_area_ui area)
    _kestrine_library(kestrine_${area}_ui "${KESTRINE_SOURCE_ROOT}/${area}/ui" FALSE ${ARGN})
endfunction()

# The sources of a target share most of what they include (Qt, JSON and the area's own headers;
# fixtures and test macros in tests): a few compiled as one unit cost a fraction of what each costs
# alone. The groups keep apart files that declare one name twice; a change to any source of the
# target sorts them again.
function(_kestrine_unity_groups target area)
    list(FILTER ARGN INCLUDE REGEX "\\.cpp$")
    if(KESTRINE_UNITY_BATCH LESS_EQUAL 1 OR NOT ARGN)
        return()
    endif()
    execute_process(
        COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/unity_groups.py
            ${area} ${KESTRINE_UNITY_BATCH} ${ARGN}
        OUTPUT_VARIABLE assignments
        COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "\n" ";" assignments "${assignments}")
    foreach(assignment IN LISTS assignments)
        string(REPLACE "|" ";" assignment "${assignment}")
        list(LENGTH assignment fields)
        if(fields EQUAL 2)
            list(GET assignment 0 group)
            list(GET assignment 1 file)
            if(group)
                set_source_files_properties(${file} PROPERTIES UNITY_GROUP ${group})
            endif()
        endif()
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    # Helpers and fixtures in anonymous namespaces are fine in an included source file.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/scripts/unity_groups.py ${ARGN})
endfunction()

# Every *_test.cpp below tests/<area>/ goes into one executable kestrine_<area>_tests.
function(kestrine_add_area_tests area)
    cmake_parse_arguments(ARG "GUI" "" "DEPS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        "${PROJECT_SOURCE_DIR}/tests/${area}/*.cpp" "${PROJECT_SOURCE_DIR}/tests/${area}/*.h")
    if(NOT sources)
        return()
    endif()
    set(target kestrine_${area}_tests)
    add_executable(${target} ${sources})
    if(ARG_GUI)
        set(main kestrine_test_main_gui)
    else()
        set(main kestrine_test_main)
    endif()
    target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${main} kestrine_test_support
        GTest::gtest GTest::gmock)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
    _kestrine_unity_groups(${target} ${area} ${sources})
    if(ARG_GUI)
        kestrine_use_precompiled_headers(${target} UI_TESTS)
    else()
        kestrine_use_precompiled_headers(${target} TESTS)
    endif()
    # A parameter shows as its index: printed values of case structs made names hundreds of
    # characters long. The label names the area: ctest -L <area>.
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        NO_PRETTY_VALUES
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${area}
        TIMEOUT 300)
endfunction()
