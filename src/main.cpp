// The program's entry; everything it does starts in app/.
#include "app/program.h"

int main(int argc, char** argv) {
    return pxh::RunProgram(argc, argv);
}
