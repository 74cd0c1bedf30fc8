// Entry point of the program Wavorium.
#include <cstdio>

int main()
{
    std::fprintf(stderr, "Wavorium: the program is not built yet; only its foundation exists.\n");
    return 1;
}
