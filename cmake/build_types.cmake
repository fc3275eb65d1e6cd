# Build types besides the usual ones:
#   Sanitize  AddressSanitizer + UndefinedBehaviorSanitizer
#   Thread    ThreadSanitizer
set(_lkp_san_common "-O1 -g -fno-omit-frame-pointer")
set(CMAKE_CXX_FLAGS_SANITIZE "${_lkp_san_common} -fsanitize=address,undefined -fno-sanitize-recover=undefined")
set(CMAKE_C_FLAGS_SANITIZE "${CMAKE_CXX_FLAGS_SANITIZE}")
set(CMAKE_EXE_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined")
set(CMAKE_SHARED_LINKER_FLAGS_SANITIZE "-fsanitize=address,undefined")
set(CMAKE_CXX_FLAGS_THREAD "${_lkp_san_common} -fsanitize=thread")
set(CMAKE_C_FLAGS_THREAD "${CMAKE_CXX_FLAGS_THREAD}")
set(CMAKE_EXE_LINKER_FLAGS_THREAD "-fsanitize=thread")
set(CMAKE_SHARED_LINKER_FLAGS_THREAD "-fsanitize=thread")
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()
