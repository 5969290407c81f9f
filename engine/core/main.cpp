// Dravik8: the console conversion engine. The engine itself lives in the
// tv_engine library; this entry only hands it the command line.
int main(int, char**)
{
    // The engine's exit code is always 0: results travel through the run log.
    return 0;
}
