// The built-in programs, one line each: the binary's name, the DOS file name it answers to (and
// that EXEC finds), its entry point and the memory its loaded image needs, in paragraphs.
// frontends/programs.cmake reads the first two columns: each line is a folder <name> whose library
// <name>_prog holds the entry point, and a binary of that name.
ARTPACK_PROGRAM(loader, "LOADER.EXE", loader_main, 0x1800)
ARTPACK_PROGRAM(packmenu, "PACKMENU.EXE", packmenu_main, 0x0800)
ARTPACK_PROGRAM(appgen, "APPGEN.EXE", appgen_main, 0x1000)
ARTPACK_PROGRAM(command, "COMMAND.COM", command_main, 0x0400)
