// The program's entry; everything it does starts in core/startup.
#include "core/startup/program.h"

int main(int argc, char** argv) {
    return pxh::RunProgram(argc, argv);
}
