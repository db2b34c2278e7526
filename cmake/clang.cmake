# The clang that libFuzzer comes with, whichever version the machine has: plain clang++ first,
# then the versioned names Debian installs.
find_program(TRCX_CLANGXX NAMES clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15
                                clang++-14 REQUIRED)
set(CMAKE_CXX_COMPILER ${TRCX_CLANGXX})
