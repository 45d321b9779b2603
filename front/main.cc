// The process entry.
#include "front/entry.h"

int main(int argc, char** argv) { return omnisum::RunProgram(argc, argv); }
