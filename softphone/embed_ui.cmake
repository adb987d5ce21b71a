# Embeds a UI definition as one gzip stream in a C source, with its inflated
# size in a header generated alongside.
#   cmake -DINPUT=main.ui -DSOURCE=out.c -DHEADER=out.h -DGZIP=gzip
#         [-DDAMAGE=truncate|corrupt] -P embed_ui.cmake
# DAMAGE spoils the stream on purpose (for tests of the unpacking failure).
#   cmake -DINPUT=im.ui -DSOURCE=out.c -DPLAIN=SYMBOL -P embed_ui.cmake
# embeds the text as it is, as the char array SYMBOL ending in a zero byte.
if(DEFINED PLAIN)
  file(READ ${INPUT} hex HEX)
  get_filename_component(input_name ${INPUT} NAME)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE ${SOURCE}.tmp
"/* Generated from ${input_name} by embed_ui.cmake. */
const char ${PLAIN}[] = {
${bytes}0x00
};
")
  file(RENAME ${SOURCE}.tmp ${SOURCE})
  return()
endif()

foreach(var INPUT SOURCE GZIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_ui.cmake: ${var} not set")
  endif()
endforeach()

execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT}
                OUTPUT_FILE ${SOURCE}.gz RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "embed_ui.cmake: gzip failed on ${INPUT}")
endif()
file(SIZE ${INPUT} inflated_size)
get_filename_component(input_name ${INPUT} NAME)
file(READ ${SOURCE}.gz hex HEX)
file(REMOVE ${SOURCE}.gz)

string(LENGTH "${hex}" hex_length)
if(DAMAGE STREQUAL "truncate")
  math(EXPR keep "${hex_length} / 4 * 2")
  string(SUBSTRING "${hex}" 0 ${keep} hex)
elseif(DAMAGE STREQUAL "corrupt")
  # Overwrite 16 bytes in the middle of the deflate data.
  math(EXPR middle "${hex_length} / 4 * 2")
  string(SUBSTRING "${hex}" 0 ${middle} head)
  math(EXPR tail_start "${middle} + 32")
  string(SUBSTRING "${hex}" ${tail_start} -1 tail)
  set(hex "${head}ffffffffffffffffffffffffffffffff${tail}")
endif()

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE ${SOURCE}.tmp
"/* Generated from ${input_name} by embed_ui.cmake. */
#include <stddef.h>
const unsigned char MAIN_GUI_GLADE[] = {
${bytes}
};
const size_t MAIN_GUI_GLADE_LENGTH = sizeof MAIN_GUI_GLADE;
")
file(RENAME ${SOURCE}.tmp ${SOURCE})
if(DEFINED HEADER)
  file(WRITE ${HEADER}.tmp
"/* Generated from ${input_name} by embed_ui.cmake. */
#pragma once
#define MAIN_GUI_GLADE_INFLATED_SIZE ${inflated_size}u
")
  file(RENAME ${HEADER}.tmp ${HEADER})
endif()
