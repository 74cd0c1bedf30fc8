// The report for a broken invariant.
#include "foundation/fatal_error.h"

#include <cstdlib>

#include "foundation/log.h"

void fatal_error(const std::u16string& where, const std::u16string& what)
{
    get_log() << u"Gluck: " << what << u" @ " << where << u"\n";
    get_log().flush();
    // A failure must not look like success to whoever started the process; no destructors run.
    std::_Exit(3);
}
