#include "dialogs/worker_form.h"

#include "foundation/thread.h"
#include "skin/form.h"

void run_with_worker(Form& form, Thread& worker)
{
    worker.start();
    worker.set_priority(-1);
    form.do_modal();
}
