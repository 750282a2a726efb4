# The Python module (import pssift): the reader of src/reader behind pybind11, built when
# pybind11 and the Python 3 development files are found (Debian: pybind11-dev, python3-dev).
#
# The interpreter is Debian's where it exists (-DPython3_EXECUTABLE=... chooses another). The
# build tree holds the package in BUILD/python/pssift (PYTHONPATH=BUILD/python); cmake --install
# puts it in the interpreter's site folder (PSSIFT_PYTHON_INSTALL_DIR), under the install prefix
# when that folder lies under it.

if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 COMPONENTS Interpreter Development.Module QUIET)
set(PYBIND11_FINDPYTHON ON)
if(Python3_FOUND)
  find_package(pybind11 CONFIG QUIET)
endif()
set(pssift_python_found OFF)
# A cross build has no interpreter of its target to load the module.
if(Python3_FOUND AND pybind11_FOUND AND NOT CMAKE_CROSSCOMPILING)
  set(pssift_python_found ON)
endif()
option(PSSIFT_PYTHON "Build the Python module (import pssift)" ${pssift_python_found})
set(PSSIFT_PYTHON_BUILT OFF)
if(PSSIFT_PYTHON AND NOT pssift_python_found)
  message(WARNING "PSSIFT_PYTHON: pybind11 or the Python 3 development files were not found; "
                  "the Python module is not built (apt-get install pybind11-dev python3-dev)")
elseif(PSSIFT_PYTHON)
  set(PSSIFT_PYTHON_BUILT ON)
  # The module is a shared object: the code it links is built position-independent.
  # Hidden symbols let the compiler call and inline the decoders' functions directly, as in
  # the programs: a position-independent symbol that may be interposed cannot be.
  set_target_properties(pssift_core pssift_check_model_fast pssift_reader_fast
    PROPERTIES POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden
               VISIBILITY_INLINES_HIDDEN ON)
  pybind11_add_module(pssift_python MODULE src/python/module.cpp)
  set_target_properties(pssift_python PROPERTIES OUTPUT_NAME _pssift
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/python/pssift)
  target_link_libraries(pssift_python PRIVATE pssift_reader_fast)
  target_compile_options(pssift_python PRIVATE ${PSSIFT_WARNINGS})
  # The package's Python files beside the module, on every build.
  add_custom_target(pssift_python_files ALL
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/python/pssift
            ${CMAKE_BINARY_DIR}/python/pssift
    COMMENT "Copying the pssift package")

  execute_process(COMMAND ${Python3_EXECUTABLE} -c "import sysconfig; print(sysconfig.get_path('platlib'))"
    OUTPUT_VARIABLE pssift_site OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(pssift_site MATCHES "^${CMAKE_INSTALL_PREFIX}/(.+)$")
    set(pssift_site ${CMAKE_MATCH_1})
  endif()
  set(PSSIFT_PYTHON_INSTALL_DIR ${pssift_site} CACHE STRING
      "Where cmake --install puts the pssift package (relative: under the prefix)")
  install(TARGETS pssift_python LIBRARY DESTINATION ${PSSIFT_PYTHON_INSTALL_DIR}/pssift)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/pssift/ DESTINATION ${PSSIFT_PYTHON_INSTALL_DIR}/pssift
    FILES_MATCHING PATTERN "*.py" PATTERN "*.pyi" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
endif()
