/*
 * Program entry point: passes the arguments to Main and returns its exit code.
 */
#include "shell/ui/Main.h"

int main(int argc, char **argv)
{
    return Main(argc, argv);
}
