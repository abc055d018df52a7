# Toolchain for real-mode DOS: the machine's g++ in 16-bit mode, freestanding.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_OBJCOPY objcopy CACHE FILEPATH "objcopy that turns the linked ELF into a flat image")
# The compiler checks link nothing: there is no C library for this target.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
