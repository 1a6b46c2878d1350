// The entry point of the program without a window.

#include "HeadlessProgram.h"

int main (int argc, char* argv[])
{
    return runHeadlessProgram (argc, argv);
}
