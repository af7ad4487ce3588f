// The desktop program's entry.

#include "shell/application.h"

int main(int argc, char *argv[])
{
    return runDesktopProgram(argc, argv);
}
