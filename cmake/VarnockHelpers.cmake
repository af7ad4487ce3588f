include_guard(GLOBAL)

# Adds the CMakeLists of every listed sub-folder that exists, so a subsystem
# joins the build by creating its folder.
function(varnock_add_subdirectories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# varnock_precompile_headers(target [WIDGETS] [TESTS])
# With VARNOCK_PCH, the Qt and standard headers nearly every file includes are
# compiled once instead of once per file: most of a library file's compile
# time at -O0 is these headers. Only the libraries of many files use it (a
# test program's few batches would not win back the header's own compile), and
# with gcc they share varnock_foundation's (gcc checks that it fits, and
# compiles without it when it does not). Files still include what they use: the
# default build has no precompiled headers and checks that.
function(varnock_precompile_headers target)
    if(NOT VARNOCK_PCH)
        return()
    endif()
    cmake_parse_arguments(P "WIDGETS;TESTS" "" "" ${ARGN})
    if(NOT P_WIDGETS AND NOT P_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU"
       AND TARGET varnock_foundation AND NOT target STREQUAL "varnock_foundation")
        target_precompile_headers(${target} REUSE_FROM varnock_foundation)
        return()
    endif()
    set(headers <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash>
        <QObject> <QString> <QStringList> <QVector> <algorithm> <atomic> <functional> <memory>
        <mutex> <string> <vector>)
    if(P_WIDGETS)
        list(APPEND headers <QApplication> <QHBoxLayout> <QImage> <QLabel> <QPainter>
            <QPushButton> <QVBoxLayout> <QWidget>)
    endif()
    if(P_TESTS)
        list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# varnock_add_test(NAME name SOURCES a.cpp b.cpp [LIBS lib ...] [WIDGETS] [LABELS l ...])
# One GoogleTest executable registered with CTest; its tests carry its name as
# a label (ctest -L test_net). Every test gets its own
# application folder through VARNOCK_HOME set by the test itself (tests/support).
function(varnock_add_test)
    cmake_parse_arguments(T "WIDGETS" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_NAME OR NOT T_SOURCES)
        message(FATAL_ERROR "varnock_add_test needs NAME and SOURCES")
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE varnock_options varnock_testsupport
        GTest::gtest GTest::gmock ${T_LIBS})
    if(VARNOCK_UNITY_TESTS)
        # Most of a test file's compile time is the headers it shares with the
        # other files of its program: a full build compiles them in batches.
        set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ON)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            # gcc takes a batched file for a header and warns about every test
            # whose fixture lives in an anonymous namespace.
            target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
    target_compile_definitions(${T_NAME} PRIVATE
        VARNOCK_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
        VARNOCK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(env "")
    if(T_WIDGETS)
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_NAME};${T_LABELS}" ENVIRONMENT "${env}")
endfunction()

# varnock_add_bench(NAME name SOURCES a.cpp [LIBS lib ...])
function(varnock_add_bench)
    cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
    add_executable(${B_NAME} ${B_SOURCES})
    target_link_libraries(${B_NAME} PRIVATE varnock_options ${B_LIBS})
    target_compile_definitions(${B_NAME} PRIVATE
        VARNOCK_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
endfunction()

# varnock_add_library(NAME foundation SOURCES ... [DEPS varnock_x ...] [PRIVATE_DEPS ...])
# One static library per subsystem (varnock_<name>); varnock_core gathers all of
# them that exist. A subsystem that does not compile only breaks what uses it.
function(varnock_add_library)
    cmake_parse_arguments(L "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    set(target varnock_${L_NAME})
    add_library(${target} STATIC ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC varnock_options Qt6::Core ${L_DEPS}
        PRIVATE ${L_PRIVATE_DEPS})
    target_link_libraries(varnock_core INTERFACE ${target})
    varnock_precompile_headers(${target})
endfunction()
