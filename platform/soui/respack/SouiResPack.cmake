# qx_soui_resource_pack(<target> FOLDER <folder> SYMBOL <symbol>)
# Packs <folder> (laid out as resources/: <type>/<name>.<ext>) at build time and makes the pack
# an object library <target> whose bytes lie between the symbols <symbol>_begin and
# <symbol>_end. The program's pack uses the symbol qx_program_uires, which SResProviderPE
# reads; tests declare their own symbol and hand the bytes to SResProviderPack.
function(qx_soui_resource_pack target)
  cmake_parse_arguments(P "" "FOLDER;SYMBOL" "" ${ARGN})
  file(GLOB files LIST_DIRECTORIES false CONFIGURE_DEPENDS ${P_FOLDER}/*/*)
  set(pack ${CMAKE_CURRENT_BINARY_DIR}/${P_SYMBOL}.pack)
  add_custom_command(OUTPUT ${pack}
    COMMAND soui_respack ${P_FOLDER} ${pack}
    DEPENDS soui_respack ${files}
    COMMENT "Packing resources of ${P_FOLDER}"
    VERBATIM)
  set(src ${CMAKE_CURRENT_BINARY_DIR}/${P_SYMBOL}_pack.cpp)
  file(CONFIGURE OUTPUT ${src} @ONLY CONTENT [=[
// Generated: embeds the resource pack @pack@.
__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global @P_SYMBOL@_begin\n"
    ".type @P_SYMBOL@_begin, %object\n"
    "@P_SYMBOL@_begin:\n"
    ".incbin \"@pack@\"\n"
    ".global @P_SYMBOL@_end\n"
    ".type @P_SYMBOL@_end, %object\n"
    "@P_SYMBOL@_end:\n"
    ".byte 0\n"
    ".previous\n");
]=])
  set_source_files_properties(${src} PROPERTIES OBJECT_DEPENDS ${pack})
  add_library(${target} OBJECT ${src})
endfunction()
