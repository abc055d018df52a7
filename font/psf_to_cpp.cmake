# Turns a PSF1 font of 256 glyphs, 8 x 16 (header 36h 04h, mode, height 16), into a
# C++ source that defines kCp866Glyphs: 4096 bytes, 16 a character, top row first.
#   cmake -DPSF=font.psf -DOUTPUT=glyphs.cpp -P psf_to_cpp.cmake
file(READ "${PSF}" bytes HEX)
string(LENGTH "${bytes}" hex_length)
string(SUBSTRING "${bytes}" 0 8 header)
string(SUBSTRING "${header}" 4 2 mode)
math(EXPR has_512 "0x${mode} & 1")
if(NOT header MATCHES "^3604..10$" OR has_512)
  message(FATAL_ERROR "${PSF}: not a PSF1 font of 256 glyphs 16 rows high (header ${header})")
endif()
math(EXPR needed "(4 + 256 * 16) * 2")
if(hex_length LESS needed)
  message(FATAL_ERROR "${PSF}: too short for 256 glyphs")
endif()
string(SUBSTRING "${bytes}" 8 8192 glyphs)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," glyphs "${glyphs}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" glyphs "${glyphs}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${PSF} by font/psf_to_cpp.cmake.\n"
  "#include \"font/glyphs.h\"\n\n"
  "const uint8_t kCp866Glyphs[kGlyphBytes] = {\n${glyphs}};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
