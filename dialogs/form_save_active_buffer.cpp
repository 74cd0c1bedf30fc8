/*
 * A timer polls the buffer's count, turns its drop since construction into the bar's position and
 * closes the form once nothing is queued.
 */
#include "dialogs/form_save_active_buffer.h"

#include "audio/active_buffer.h"

FormSaveActiveBuffer::FormSaveActiveBuffer(Form* parent, Skin& skin, ActiveBuffer& buffer)
    : Form(parent, skin, u"SaveActiveBuffer", nullptr)
    , m_progress(this, u"pbProgress", KIND_FORM_TEMPLATE)
    , m_buffer(buffer)
    , m_initial_count(buffer.get_count())
{
    m_timer_id = set_timer(0.1);
}

void FormSaveActiveBuffer::on_timer(uint32_t id)
{
    if (id != m_timer_id || m_timer_id == 0) {
        Form::on_timer(id);
        return;
    }
    const int32_t queued = m_buffer.get_count();
    // With 40 entries at the start and 10 left the bar gets 30 of 40; an initial count of zero
    // gives no range to show.
    if (m_initial_count > 0)
        m_progress.set_value_in_range(0, m_initial_count, double(m_initial_count - queued));
    else
        m_progress.set_value(0);
    if (queued <= 0)
        close();
}
