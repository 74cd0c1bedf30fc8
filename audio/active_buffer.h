// ActiveBuffer: the thread-backed queue between the recording chain and the recording sink.
#pragma once

#include "audio/port.h"
#include "foundation/thread.h"

#include <deque>

// Takes every recorded buffer at once (a queue append under its lock) and pushes the queue on
// into the sink from its own thread, outside that lock. It refuses audio once more than
// 10,000,000 bytes are queued or free physical memory falls below 1,000,000 bytes, and stays
// invalid until reset.
class ActiveBuffer : public Consumer<AudioBuffer>, public Source<AudioBuffer>, public Thread {
public:
    static constexpr int32_t max_queued_bytes = 10000000;
    static constexpr uint32_t min_free_memory = 1000000;

    ActiveBuffer();
    ~ActiveBuffer() override;

    void on_data(const AudioBuffer& buffer) override;
    // Nothing pulls from an ActiveBuffer: always empty.
    AudioBuffer get_data(int32_t count) override;

    int32_t get_size();
    int32_t get_count();
    bool is_valid();
    void reset();

protected:
    void run() override;

private:
    std::deque<AudioBuffer> m_queue;
    bool m_valid = true;
    int32_t m_queued_bytes = 0;
    int32_t m_in_flight = 0; // the buffer being written into the sink, under the lock
};
