# Cross-builds corvane for 64-bit Windows with Debian's mingw-w64 (posix
# threads). Everything is linked statically, so corvane.exe and the test
# executables need no DLL beside them. Tests run through Wine when it is
# installed.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${CORVANE_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Windows executables built here run under Wine: CTest and test discovery
# go through it. Debian's Wine loader comes without a preloader, so nothing
# reserves the page where Windows programs find the shared user data
# (0x7ffe0000) before the kernel places the loader's heap, at random within
# the gigabyte above the loader: about one start in 6000 the heap covers the
# page and the program ends at once with status 1 ("failed to map the shared
# user data: c0000018"). Without address space randomization the heap
# follows the loader and never reaches the page: Wine runs under setarch -R,
# which holds for every process it starts, where the system allows it.
find_program(CORVANE_WINE NAMES wine wine64 wine-stable)
find_program(CORVANE_SETARCH NAMES setarch)
if(CORVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_WINE})
  if(CORVANE_SETARCH)
    execute_process(COMMAND ${CORVANE_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R true
                    RESULT_VARIABLE corvaneSetarchResult OUTPUT_QUIET ERROR_QUIET)
    if(corvaneSetarchResult EQUAL 0)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVANE_SETARCH} ${CMAKE_HOST_SYSTEM_PROCESSOR} -R ${CORVANE_WINE})
    endif()
  endif()
endif()
