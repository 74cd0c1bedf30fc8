// The recording schedule and its XML form.
#include "document/schedule.h"

#include <cstdint>

#include "document/typed_attributes.h"
#include "foundation/fatal_error.h"

namespace {

// Keeps tasks in a vector ordered by begin and answers every time question through one binary
// search, upper_bound. add uses it to find the insertion place and checks only the two neighbours
// there, while find_running and find_next read their answer from the index it returns. All of this
// relies on the vector being sorted and free of overlaps. Times are compared as signed 64-bit
// values through is_before.
int64_t signed_value(const DateTime& time)
{
    return static_cast<int64_t>(time.value());
}

bool is_before(const DateTime& a, const DateTime& b)
{
    return signed_value(a) < signed_value(b);
}

} // namespace

void Task::save(const XmlNode& element) const
{
    set_attribute_datetime(element, u"Begin", begin);
    set_attribute_datetime(element, u"End", end);
}

Task Task::load(const XmlNode& element)
{
    Task task;
    get_attribute_datetime(element, u"Begin", task.begin);
    get_attribute_datetime(element, u"End", task.end);
    return task;
}

// Returns the index of the first task that begins after the time, or count() if there is none.
// With begins 10, 20, 30 and time 20, middle = 1 moves low to 2, then middle = 2 moves high to 2,
// so the result is 2.
int Schedule::upper_bound(const DateTime& time) const
{
    std::size_t low = 0;
    std::size_t high = m_tasks.size();
    while (low < high) {
        std::size_t middle = low + (high - low) / 2;
        if (is_before(time, m_tasks[middle].begin))
            high = middle;
        else
            low = middle + 1;
    }
    return static_cast<int>(low);
}

int Schedule::add(const Task& task)
{
    int i = upper_bound(task.begin);
    // Strict comparisons let tasks touch: between 10-20 and 30-40, a task 20-30 passes both checks
    // and goes in at index 1.
    if (i > 0 && is_before(task.begin, m_tasks[static_cast<std::size_t>(i - 1)].end))
        return -1;
    if (i < count() && is_before(m_tasks[static_cast<std::size_t>(i)].begin, task.end))
        return -1;
    m_tasks.insert(m_tasks.begin() + i, task);
    return i;
}

void Schedule::remove(int index)
{
    if (index < 0 || index >= count())
        fatal_error(u"Schedule::remove", u"index out of range");
    m_tasks.erase(m_tasks.begin() + index);
}

int Schedule::find_running(const DateTime& time) const
{
    int i = upper_bound(time);
    // Every task begins later, or there are no tasks.
    if (i == 0)
        return -1;
    // Since tasks do not overlap, only the last one begun can still be running. Its end is
    // excluded, so a time equal to end gives -1.
    return is_before(time, m_tasks[static_cast<std::size_t>(i - 1)].end) ? i - 1 : -1;
}

int Schedule::find_next(const DateTime& time) const
{
    int i = upper_bound(time);
    return i == count() ? -1 : i;
}

void Schedule::save(const XmlNode& element) const
{
    for (const Task& task : m_tasks)
        task.save(xml_append_element(element, u"Task"));
}

Schedule Schedule::load(const XmlNode& element)
{
    Schedule schedule;
    int children = xml_child_count(element);
    for (int k = 0; k < children; ++k) {
        XmlNode child = xml_child_at(element, k);
        std::u16string name = xml_node_name(child);
        // Comments, text and other non-element nodes are not tasks.
        if (name.empty() || name[0] == u'#')
            continue;
        // Appended in element order; save writes in vector order, so a saved schedule comes back
        // in the same sequence.
        schedule.m_tasks.push_back(Task::load(child));
    }
    return schedule;
}
