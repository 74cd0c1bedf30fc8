// The recording schedule: planned recordings (tasks) kept in order of their begin.
#pragma once

#include <vector>

#include "foundation/date_time.h"
#include "foundation/xml_node.h"

// One planned recording; it covers begin (included) to end (excluded), both local times.
struct Task {
    DateTime begin;
    DateTime end;

    Task() = default;
    Task(const DateTime& begin_time, const DateTime& end_time)
        : begin(begin_time)
        , end(end_time)
    {
    }

    // Writes the attributes "Begin" and "End" on the "Task" element.
    void save(const XmlNode& element) const;
    // A task from the element; a missing or unreadable attribute leaves that time 0.
    static Task load(const XmlNode& element);
};

class Schedule {
public:
    // Inserts the task at its place by begin and returns that index; -1, with nothing changed,
    // when it overlaps the task before or after that place (touching tasks are fine).
    int add(const Task& task);
    void remove(int index);
    void clear() { m_tasks.clear(); }

    int count() const { return static_cast<int>(m_tasks.size()); }
    const Task& at(int index) const { return m_tasks[static_cast<std::size_t>(index)]; }
    const std::vector<Task>& tasks() const { return m_tasks; }

    // The task whose span holds the time, else -1.
    int find_running(const DateTime& time) const;
    // The first task that begins strictly after the time, else -1.
    int find_next(const DateTime& time) const;

    // One "Task" child per task, in order.
    void save(const XmlNode& element) const;
    // The element children of a "Schedule" element, in the file's order (not sorted).
    static Schedule load(const XmlNode& element);

private:
    int upper_bound(const DateTime& time) const;

    std::vector<Task> m_tasks;
};
