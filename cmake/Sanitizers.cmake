# Sanitizers for the whole tree.
if(TORMELA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Thread sanitizer, for the threaded parts; cannot be combined with TORMELA_SANITIZE.
option(TORMELA_TSAN "Build with the thread sanitizer" OFF)
if(TORMELA_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The fuzzer build instruments every library of the tree for coverage and the address and
# undefined-behaviour sanitizers, so a fuzzer sees and checks the code it links, not only
# its own source.
if(TORMELA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds a libFuzzer target: tormela_add_fuzzer(name source... LIBS lib...)
function(tormela_add_fuzzer name)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(${name} ${F_UNPARSED_ARGUMENTS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()
