// Vimbrex: applies an action chain to a full-size image (console build of Vimbra).
#include "imaging/container/ixlibrary.h"

int main(int, char**)
{
    const TIXLibraryScope library;
    return 0;
}
