// Pipeline ports: Consumer (input), Source (output), Filter (both), connect, and PassFilter.
//
// A push calls feed_consumer on a Source, which runs on_data of the linked Consumer under that
// consumer's lock; a pull calls pull on a Consumer, which runs get_data of the linked Source.
// The ports are generic over the payload (AudioBuffer, BlockBuffer, ByteBuffer, ...); a
// default-constructed payload is the empty value.
#pragma once

#include "audio/audio_buffer.h"
#include "foundation/critical_section.h"

#include <cstdint>

#include <atomic>

template <class T> class Source;
template <class T> class Consumer;

template <class T> void connect(Source<T>* source, Consumer<T>* consumer);

template <class T> class Consumer {
public:
    Consumer() = default;
    Consumer(const Consumer&) = delete;
    Consumer& operator=(const Consumer&) = delete;
    virtual void on_data(const T& buffer) { (void)buffer; }
    // Waits for an on_data in flight, then goes; it does not unlink.
    virtual ~Consumer()
    {
        m_lock.enter();
        m_lock.leave();
    }

    // get_data of the linked source; the empty value when unlinked. Takes no lock itself.
    T pull(int32_t count)
    {
        Source<T>* source = m_source.load(std::memory_order_acquire);
        return source ? source->get_data(count) : T();
    }

    Source<T>* linked_source() const { return m_source.load(std::memory_order_acquire); }
    CriticalSection& lock() { return m_lock; }

private:
    friend void connect<T>(Source<T>*, Consumer<T>*);
    // The links are written under the consumer's lock and read without it by pushes and pulls.
    std::atomic<Source<T>*> m_source { nullptr };
    CriticalSection m_lock;
};

template <class T> class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    virtual ~Source() = default;
    // About count units of the payload (sample frames for AudioBuffer); empty when there is none.
    virtual T get_data(int32_t count) = 0;

    // Pushes one buffer into the linked consumer under its lock; nothing when unlinked.
    void feed_consumer(const T& buffer)
    {
        Consumer<T>* consumer = m_consumer.load(std::memory_order_acquire);
        if (!consumer)
            return;
        ScopedLock guard(consumer->lock());
        if (m_consumer.load(std::memory_order_relaxed) == consumer)
            consumer->on_data(buffer);
    }

    Consumer<T>* linked_consumer() const { return m_consumer.load(std::memory_order_acquire); }

private:
    friend void connect<T>(Source<T>*, Consumer<T>*);
    std::atomic<Consumer<T>*> m_consumer { nullptr };
};

// Unlinks the source's present consumer, then links source and consumer both ways (a null
// consumer only unlinks). Only one consumer's lock is held at a time.
template <class T> void connect(Source<T>* source, Consumer<T>* consumer)
{
    if (!source)
        return;
    if (Consumer<T>* previous = source->m_consumer.load(std::memory_order_acquire)) {
        ScopedLock guard(previous->m_lock);
        previous->m_source.store(nullptr, std::memory_order_release);
        source->m_consumer.store(nullptr, std::memory_order_release);
    }
    if (consumer) {
        ScopedLock guard(consumer->m_lock);
        consumer->m_source.store(source, std::memory_order_release);
        source->m_consumer.store(consumer, std::memory_order_release);
    }
}

// A node with both ports; its lock is its Consumer part's lock and guards its fields too.
template <class T> class Filter : public Consumer<T>, public Source<T> {
public:
    void on_data(const T& input) override
    {
        ScopedLock guard(this->lock());
        T copy = input;
        T output = process(copy);
        this->feed_consumer(output);
    }

    T get_data(int32_t count) override
    {
        ScopedLock guard(this->lock());
        T input = this->pull(count);
        return process(input);
    }

protected:
    virtual T process(T& input) = 0;
};

// Passes every buffer on unchanged: the fixed entry node of the playback chain.
class PassFilter : public Filter<AudioBuffer> {
protected:
    AudioBuffer process(AudioBuffer& input) override { return input; }
};
