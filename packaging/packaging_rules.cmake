# Install rules shared by every program of the package. Each function also
# records what it installs in the global properties VANTREL_PACKAGED_PROGRAMS,
# VANTREL_DESKTOP_PROGRAMS and VANTREL_COMPLETED_PROGRAMS, which the package
# test reads back to know what the package must hold.
include(GNUInstallDirs)

# Builds SOURCE.gz (SOURCE compressed the way Debian wants: gzip -9, no name
# or time stamp inside) as part of TARGET.
function(vantrel_gzip target source)
  add_custom_command(OUTPUT ${source}.gz
    COMMAND gzip -9nkf ${source}
    DEPENDS ${source}
    VERBATIM)
  target_sources(${target} PRIVATE ${source}.gz)
endfunction()

# The manual pages of PROGRAM (section 1): packaging/man/PROGRAM.1.in in
# English into man1/, packaging/man/PROGRAM.fr.1.in in French into fr/man1/,
# both compressed. @PROJECT_VERSION@ in the pages becomes the version.
function(vantrel_install_manual program)
  set(pages ${program}_manual_pages)
  add_custom_target(${pages} ALL)
  foreach(language IN ITEMS en fr)
    if(language STREQUAL en)
      set(source man/${program}.1.in)
      set(destination ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(source man/${program}.${language}.1.in)
      set(destination ${CMAKE_INSTALL_MANDIR}/${language}/man1)
    endif()
    set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${language}/${program}.1)
    configure_file(${source} ${page} @ONLY)
    vantrel_gzip(${pages} ${page})
    install(FILES ${page}.gz DESTINATION ${destination})
  endforeach()
endfunction()

# A program of the package: TARGET into bin/ with its manual pages, and, when
# given, its bash completion script (named after the program).
#   vantrel_install_program(TARGET [BASH_COMPLETION file])
function(vantrel_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BASH_COMPLETION" "")
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Relocations resolved at start-up, then read-only (full RELRO), as
  # Debian's hardening asks of programs that hold a privilege.
  target_link_options(${target} PRIVATE LINKER:-z,now)
  vantrel_install_manual(${target})
  set_property(GLOBAL APPEND PROPERTY VANTREL_PACKAGED_PROGRAMS ${target})
  if(arg_BASH_COMPLETION)
    install(FILES ${arg_BASH_COMPLETION}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
            RENAME ${target})
    set_property(GLOBAL APPEND PROPERTY VANTREL_COMPLETED_PROGRAMS ${target})
  endif()
endfunction()

# What a windowed program adds: packaging/desktop/PROGRAM.desktop, ICON (a
# 32x32 PNG) as the theme icon PROGRAM, and the AppStream metadata
# packaging/desktop/APPSTREAM_ID.metainfo.xml.in, whose @PROJECT_VERSION@ and
# @VANTREL_SITE@ are filled in.
#   vantrel_install_desktop_entry(PROGRAM ICON file APPSTREAM_ID id)
function(vantrel_install_desktop_entry program)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ICON;APPSTREAM_ID" "")
  install(FILES desktop/${program}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${arg_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps
          RENAME ${program}.png)
  set(metainfo ${CMAKE_CURRENT_BINARY_DIR}/desktop/${arg_APPSTREAM_ID}.metainfo.xml)
  configure_file(desktop/${arg_APPSTREAM_ID}.metainfo.xml.in ${metainfo} @ONLY)
  install(FILES ${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  set_property(GLOBAL APPEND PROPERTY VANTREL_DESKTOP_PROGRAMS "${program}:${arg_APPSTREAM_ID}")
endfunction()
