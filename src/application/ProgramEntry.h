#pragma once

// The program is a small launcher and the engine library beside it (see main.cpp): the launcher
// finds this entry in the library by name and hands it the command line.

#define OX_PROGRAM_ENTRY oxRunProgram
#define OX_PROGRAM_ENTRY_NAME "oxRunProgram"

extern "C" int OX_PROGRAM_ENTRY(int argc, const char **argv);
