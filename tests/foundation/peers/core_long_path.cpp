// Peer of the fatal-error test: expands a program macro, which must end the process when the
// program's path is too long.
#include "foundation/path.h"

int main()
{
    expand_path(u"%app_path%\\x");
    return 0;
}
