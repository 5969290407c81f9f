// Vimbrex: applies an action chain to a full-size image (console build of Vimbra).
int main(int, char**)
{
    return 0;
}
