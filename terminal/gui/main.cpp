/*
 * Program entry: passes the command line to RunVantrelle and returns its exit code.
 */
#include "terminal/gui/ProgramBody.h"

int main(int argc, char** argv) { return RunVantrelle(argc, argv); }
