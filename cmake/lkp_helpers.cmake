# Warnings for our own targets only.
function(lkp_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# lkp_library(<name> SOURCES ... [DEPS ...]) - the one library target of a folder.
function(lkp_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  lkp_warnings(${name})
endfunction()

# lkp_test(<name> SOURCES ... [DEPS ...] [LABELS ...]) - one GoogleTest program, its cases
# registered with CTest one by one.
function(lkp_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} lkp_test_support GTest::gtest GTest::gmock)
  lkp_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LKP_SOURCE_DIR=${PROJECT_SOURCE_DIR};LKP_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# lkp_bench(<name> SOURCES ... [DEPS ...]) - one Google Benchmark program.
function(lkp_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  lkp_warnings(${name})
endfunction()

# lkp_fuzzer(<name> SOURCES ... [DEPS ...]) - one libFuzzer target (LKP_FUZZ=ON, clang).
function(lkp_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  lkp_warnings(${name})
endfunction()

# lkp_embed_version(<target> [VERSION a.b.c.d]) - embeds the program's four-part version (the
# project's VERSION unless given; missing parts are 0) where GetFileVersionParts reads it.
function(lkp_embed_version target)
  cmake_parse_arguments(ARG "" "VERSION" "" ${ARGN})
  if(NOT ARG_VERSION)
    set(ARG_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${ARG_VERSION}")
  list(LENGTH parts count)
  if(count GREATER 4)
    message(FATAL_ERROR "lkp_embed_version: ${ARG_VERSION} has more than four parts")
  endif()
  foreach(index RANGE 3)
    set(part 0)
    if(index LESS count)
      list(GET parts ${index} part)
    endif()
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
      message(FATAL_ERROR "lkp_embed_version: every part of ${ARG_VERSION} must be 0..65535")
    endif()
    list(APPEND values ${part})
  endforeach()
  list(GET values 0 LKP_VERSION_MAJOR)
  list(GET values 1 LKP_VERSION_MINOR)
  list(GET values 2 LKP_VERSION_RELEASE)
  list(GET values 3 LKP_VERSION_BUILD)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_record.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_record.cpp.in ${source} @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()

# lkp_lang_tables(<target> <form>.lgi ...) - generates each window's text table from its
# language file at build time and adds it to <target>; a window includes its table as
# "<folder>/lang/<form>_lgd.h" (see docs/TRANSLATED_WINDOWS.md).
function(lkp_lang_tables target)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR})
  set(out_dir ${PROJECT_BINARY_DIR}/gen/${folder}/lang)
  set(inputs)
  set(outputs ${out_dir}/${target}_lang_tables.h ${out_dir}/${target}_lang_tables.cpp)
  foreach(lgi ${ARGN})
    get_filename_component(form ${lgi} NAME_WLE)
    list(APPEND inputs ${CMAKE_CURRENT_SOURCE_DIR}/${lgi})
    list(APPEND outputs ${out_dir}/${form}_lgd.h ${out_dir}/${form}_lgd.cpp)
  endforeach()
  set(generator ${PROJECT_SOURCE_DIR}/cmake/lang_table_gen.py)
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${generator} --out ${out_dir} --include-dir ${folder}/lang
            --index ${target} ${inputs}
    DEPENDS ${inputs} ${generator}
    COMMENT "Generating the text tables of ${target}"
    VERBATIM)
  set_source_files_properties(${outputs} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/gen)
endfunction()

# lkp_embed_text(<target> <file> <symbol>) - adds the file's bytes to <target> as
# `lkp::<symbol>` (std::string_view), declared in "<file's folder under src>/<name without extension>.h".
function(lkp_embed_text target file symbol)
  get_filename_component(file_folder ${CMAKE_CURRENT_SOURCE_DIR}/${file} DIRECTORY)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${file_folder})
  get_filename_component(name ${file} NAME_WLE)
  set(out_dir ${PROJECT_BINARY_DIR}/gen/${folder})
  set(outputs ${out_dir}/${name}.h ${out_dir}/${name}.cpp)
  set(generator ${PROJECT_SOURCE_DIR}/cmake/embed_text_gen.py)
  add_custom_command(OUTPUT ${outputs}
    COMMAND Python3::Interpreter ${generator} --out ${out_dir} --include-dir ${folder}
            --name ${name} --symbol ${symbol} ${CMAKE_CURRENT_SOURCE_DIR}/${file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${file} ${generator}
    COMMENT "Embedding ${file}"
    VERBATIM)
  set_source_files_properties(${outputs} PROPERTIES SKIP_AUTOGEN ON)
  target_sources(${target} PRIVATE ${outputs})
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR}/gen)
endfunction()

# lkp_embed_updater(<target>) - builds the updater `tolvupd` into <target> as the resource
# "tolvupd" (ReadProgramResource); only the console carries it.
function(lkp_embed_updater target)
  set(qrc ${CMAKE_CURRENT_BINARY_DIR}/${target}_updater.qrc)
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_updater_resource.cpp)
  file(GENERATE OUTPUT ${qrc} CONTENT
    "<RCC><qresource prefix=\"/\"><file alias=\"tolvupd\">$<TARGET_FILE:tolvupd></file></qresource></RCC>\n")
  add_custom_command(OUTPUT ${source}
    COMMAND Qt6::rcc --name ${target}_updater --output ${source} ${qrc}
    DEPENDS ${qrc} tolvupd $<TARGET_FILE:tolvupd>
    VERBATIM)
  target_sources(${target} PRIVATE ${source})
endfunction()
