// The run shared by the forms that do their work on a worker thread of their own.
#pragma once

class Form;
class Thread;

// Starts the worker one priority level below normal, then runs the form modally.
void run_with_worker(Form& form, Thread& worker);
