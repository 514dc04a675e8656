# One library per area. Sources are every .cpp/.h below src/<area>/ except its ui/ folder,
# which becomes a library of its own through kestrine_add_area_ui().
#
#   kestrine_add_area(<area> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   kestrine_add_area_ui(<area> [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   kestrine_add_area_tests(<area> [DEPS ...] [GUI])

set(KESTRINE_SOURCE_ROOT "${PROJECT_SOURCE_DIR}/src")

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
endfunction()

function(kestrine_add_area area)
    _kestrine_library(kestrine_${area} "${KESTRINE_SOURCE_ROOT}/${area}" TRUE ${ARGN})
endfunction()

function(kestrine_add_area_ui area)
    _kestrine_library(kestrine_${area}_ui "${KESTRINE_SOURCE_ROOT}/${area}/ui" FALSE ${ARGN})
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
    gtest_discover_tests(${target}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        TIMEOUT 300)
endfunction()
