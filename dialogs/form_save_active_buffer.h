// FormSaveActiveBuffer: the progress of a finished recording's queue while it is written out.
#pragma once

#include "controls/control_track.h"
#include "skin/form.h"

class ActiveBuffer;

class FormSaveActiveBuffer : public Form {
public:
    // The skin form "SaveActiveBuffer"; the buffer's queue as it is now counts as the whole.
    FormSaveActiveBuffer(Form* parent, Skin& skin, ActiveBuffer& buffer);

    // Every 0.1 s: the bar shows how much of the queue is written; an empty queue closes the form.
    void on_timer(uint32_t id) override;

    ControlProgress& progress() { return m_progress; }
    int32_t initial_count() const { return m_initial_count; }

private:
    ControlProgress m_progress;
    uint32_t m_timer_id = 0;
    ActiveBuffer& m_buffer;
    int32_t m_initial_count = 0;
};
