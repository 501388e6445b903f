# One content folder for a group's own pack (docs/content.md lists its layout, one line per role).
# Any file present there replaces the built-in one of the same role; the rest stay as shipped.
set(ARTPACK_CONTENT "" CACHE PATH "A pack's content folder; its files replace the built-in ones")
if(ARTPACK_CONTENT)
  get_filename_component(ARTPACK_CONTENT "${ARTPACK_CONTENT}" ABSOLUTE BASE_DIR "${CMAKE_BINARY_DIR}")
  if(NOT IS_DIRECTORY "${ARTPACK_CONTENT}")
    message(FATAL_ERROR "ARTPACK_CONTENT: ${ARTPACK_CONTENT} is not a folder")
  endif()
  message(STATUS "Content folder: ${ARTPACK_CONTENT}")
endif()

# Sets OUT to the first of the role's names found in the content folder, else to DEFAULT.
# Names are relative to the content folder; a role may take several forms (TITLE.ANS or
# TITLE.BIN), tried in the order given.
function(artpack_content OUT DEFAULT)
  set(found "${DEFAULT}")
  if(ARTPACK_CONTENT)
    foreach(name ${ARGN})
      if(EXISTS "${ARTPACK_CONTENT}/${name}")
        set(found "${ARTPACK_CONTENT}/${name}")
        break()
      endif()
    endforeach()
  endif()
  set(${OUT} "${found}" PARENT_SCOPE)
endfunction()

# Sets OUT to the files of a whole-set role (the pack's art files): those in the content
# folder's SUBDIR when it holds any, else DEFAULTS.
function(artpack_content_set OUT SUBDIR)
  set(found "")
  if(ARTPACK_CONTENT AND IS_DIRECTORY "${ARTPACK_CONTENT}/${SUBDIR}")
    # Files only, and none of the hidden ones a file manager or an editor leaves behind.
    file(GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS "${ARTPACK_CONTENT}/${SUBDIR}/*")
    list(FILTER found EXCLUDE REGEX "/\\.[^/]*$")
    list(FILTER found EXCLUDE REGEX "/APP2\\.MOD$")
  endif()
  if(NOT found)
    set(found ${ARGN})
  endif()
  set(${OUT} "${found}" PARENT_SCOPE)
endfunction()

# The conversions of the three programs' content into built-in data. They stand here, apart from
# the programs, so that a small project can run them over a content folder with the converters
# of a finished build (the tests of wrong content files do that).
set(ARTPACK_SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/.." CACHE INTERNAL "")

function(artpack_loader_content OUT)
  set(dir ${ARTPACK_SOURCE_DIR}/loader/content)
  artpack_content(logo ${dir}/logo.png loader/logo.png)
  artpack_content(scroll ${dir}/scroll.txt loader/scroll.txt)
  artpack_content(effects ${dir}/effects.txt loader/effects.txt)
  artpack_content(font "" loader/font.psf loader/font.psf.gz)
  artpack_content(song "" loader/song.mid loader/song.play)
  set(inputs ${logo} ${scroll} ${effects})
  set(args --logo ${logo} --scroll ${scroll} --effects ${effects})
  if(font)
    list(APPEND args --font ${font})
    list(APPEND inputs ${font})
  else()
    list(APPEND args --console-fonts ${ARTPACK_CONSOLEFONTS}/altb-8x16.psf.gz
         ${ARTPACK_CONSOLEFONTS}/default8x16.psf.gz)
  endif()
  if(song)
    list(APPEND args --song ${song})
    list(APPEND inputs ${song})
  endif()
  add_custom_command(OUTPUT ${OUT} COMMAND loadergen ${OUT} ${args} DEPENDS loadergen ${inputs}
    COMMENT "Converting the intro's logo, scroll text, effects, character set and song")
endfunction()

# The menu's three screen pictures: the shipped .BIN screens, or the pack's own as .BIN or as
# .ANS drawn in an ANSI editor (tools/anstobin draws it and refuses one that scrolls).
function(artpack_packmenu_pictures OUT)
  get_filename_component(out_dir ${OUT} DIRECTORY)
  set(args "")
  set(files "")
  foreach(role TITLE ANSILIST VGALIST)
    artpack_content(picture ${ARTPACK_SOURCE_DIR}/packmenu/content/${role}.BIN packmenu/${role}.ANS
                    packmenu/${role}.BIN)
    if(picture MATCHES "\\.ANS$")
      set(drawn ${out_dir}/${role}.BIN)
      add_custom_command(OUTPUT ${drawn} COMMAND anstobin ${picture} ${drawn} DEPENDS anstobin ${picture}
        COMMENT "Drawing ${role}.ANS as an 80x25 screen")
      set(picture ${drawn})
    endif()
    list(APPEND files ${picture})
    list(APPEND args -D${role}=${picture})
  endforeach()
  set(script ${ARTPACK_SOURCE_DIR}/packmenu/pictures.cmake)
  add_custom_command(OUTPUT ${OUT} COMMAND ${CMAKE_COMMAND} -DOUT=${OUT} ${args} -P ${script}
    DEPENDS ${files} ${script} COMMENT "Converting the menu's screen pictures")
endfunction()

# The menu's three entries, drawn from column 38 over the title picture, so each has the 43
# columns to the right edge.
function(artpack_packmenu_texts OUT)
  artpack_content(menu ${ARTPACK_SOURCE_DIR}/packmenu/content/menu.txt packmenu/menu.txt)
  add_custom_command(
    OUTPUT ${OUT}
    COMMAND ansipieces ${OUT} packmenu/menu_texts.h ${menu} --namespace=packmenu
            --width=ansi_entry:43 --width=vga_entry:43 --width=exit_entry:43
    DEPENDS ansipieces ${menu}
    COMMENT "Converting the menu's entries")
endfunction()

# The generator's screens and texts. The widths are the places the texts have on screen: the
# headquarters line after "<group> WHQ " on the notes screen, the menu's credit between its two
# dots, the notes screen's credit and the exit screen's credit.
function(artpack_appgen_content OUT)
  set(files "")
  foreach(file settings.txt menu.pieces notes.pieces exit.pieces)
    string(REPLACE "." "_" role ${file})
    artpack_content(${role} ${ARTPACK_SOURCE_DIR}/appgen/content/${file} appgen/${file})
    list(APPEND files ${${role}})
  endforeach()
  add_custom_command(
    OUTPUT ${OUT}
    COMMAND ansipieces ${OUT} appgen/content.h ${settings_txt}
            --width=hq:28 --width=menu_credit:32 --width=notes_credit:46 --width=exit_credit:42
            --width=group_name:7 --width=ansi_title:37 --width=vga_title:37 --width=courier_title:37
            --width=site_title:37 --screens
            kMenuPieces=${menu_pieces} kNotesPieces=${notes_pieces} kExitPieces=${exit_pieces}
    DEPENDS ansipieces ${files}
    COMMENT "Converting the application generator's screens")
endfunction()
