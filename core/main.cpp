// The server program's entry point; the process ends only by returning from
// here (the exit handlers then run the shutdown).
#include "core/server.h"

int main(int argc, char** argv) { return Server_Main(argc, argv); }
