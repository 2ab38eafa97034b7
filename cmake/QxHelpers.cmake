# Small helpers shared by every folder's CMakeLists.txt.

macro(qx_add_existing_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endmacro()

# qx_program_target(<name> <folders...>): a target that builds every program, shared library
# and generated file of the given folders and their sub-folders (what the program folder holds),
# and the static libraries they link.
function(qx_program_target name)
  set(pending)
  foreach(dir ${ARGN})
    if(EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      list(APPEND pending ${PROJECT_SOURCE_DIR}/${dir})
    endif()
  endforeach()
  set(parts)
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND pending ${subdirs})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|UTILITY)$")
        list(APPEND parts ${target})
      endif()
    endforeach()
  endwhile()
  add_custom_target(${name})
  add_dependencies(${name} ${parts})
endfunction()

# qx_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One GoogleTest executable per area; each test case becomes its own CTest test.
# Label "gui" marks tests that need a display: each test case runs on an Xvfb of its own
# (tests/support/own_display.sh, as the program's launcher), so they run side by side like the
# others; one that finds no display fails (tests/support/display_required.h). The other tests get
# no display from the test script.
function(qx_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main
                        Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Test code is built optimised but without debug information: that is over a quarter of its
  # compile time (on two cores, minutes of a clean build), and a failing test reports through
  # its messages. The code under test keeps the build type's flags.
  target_compile_options(${name} PRIVATE -g0)
  set(props)
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
    if("gui" IN_LIST T_LABELS)
      # CMake 3.29 has a test launcher of its own; before it the cross-compiling emulator was the
      # one way, applied on native builds too. Later versions apply the emulator only when
      # cross-compiling (policy CMP0158), so each version gets the property it honours.
      if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.29)
        set(launcher TEST_LAUNCHER)
      else()
        set(launcher CROSSCOMPILING_EMULATOR)
      endif()
      set_target_properties(${name} PROPERTIES
                            ${launcher} ${PROJECT_SOURCE_DIR}/tests/support/own_display.sh)
    endif()
  endif()
  # The discovery script keeps only the first entry of a list-valued property: the program
  # folder travels in the environment, both folders also as compile definitions.
  target_compile_definitions(${name} PRIVATE QX_TEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
                             QX_TEST_PROGRAM_DIR="${QX_PROGRAM_DIR}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props} ENVIRONMENT "QX_PROGRAM_DIR=${QX_PROGRAM_DIR}" TIMEOUT 300)
endfunction()

# qx_bench(<name> SOURCES <files...> LIBS <targets...>): a benchmark program in bench/.
function(qx_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# qx_module_library(<name> ARCHIVES <static libraries...> LIBS <libraries...>)
# A library in the program folder that the program opens by path when it first needs it: every
# object of the given static libraries, linked with the outside libraries they use. The
# program's own layers (core, ui, app, online, platform) are left out on purpose: the program
# links them whole and exports them, and the library uses the program's one copy.
function(qx_module_library name)
  cmake_parse_arguments(M "" "" "ARCHIVES;LIBS" ${ARGN})
  set(objects)
  foreach(archive ${M_ARCHIVES})
    list(APPEND objects $<TARGET_OBJECTS:${archive}>)
  endforeach()
  add_library(${name} MODULE ${objects})
  add_dependencies(${name} ${M_ARCHIVES})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_link_libraries(${name} PRIVATE ${M_LIBS})
endfunction()
