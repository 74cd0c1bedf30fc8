// The two codec node designs: PullDecoder (encoded payload in, 16-bit PCM out) and BlockEncoder (PCM in,
// encoded blocks out).
#pragma once

#include "audio/port.h"

#include <algorithm>
#include <vector>

// Sits behind a reader and decodes on demand; pushed payloads are decoded and pushed on too. A
// pull decodes until it can answer the frames asked (or the source ends, or the format changes),
// so that the nodes after it get buffers of the size they ask for.
template <class In> class PullDecoder : public Consumer<In>, public Source<AudioBuffer> {
public:
    AudioBuffer get_data(int32_t frames) override
    {
        ScopedLock guard(this->lock());
        frames = std::max(frames, 0);
        while (m_pending.empty()) {
            In payload = this->pull(units_for(frames));
            if (payload.size() == 0)
                break;
            m_pending = decode(payload);
        }
        if (m_pending.frames() >= frames || m_pending.empty())
            return cut_front(m_pending, frames);
        // Gather more decoded buffers of the same format, then join them once.
        std::vector<AudioBuffer> parts { m_pending };
        int32_t have = m_pending.frames();
        m_pending = AudioBuffer();
        while (have < frames) {
            In payload = this->pull(units_for(frames - have));
            if (payload.size() == 0)
                break;
            AudioBuffer more = decode(payload);
            if (more.empty())
                continue;
            if (!(more.format == parts.front().format)) {
                m_pending = more;
                break;
            }
            have += more.frames();
            parts.push_back(more);
        }
        size_t bytes = 0;
        for (const AudioBuffer& part : parts)
            bytes += part.size();
        ByteBuffer all = ByteBuffer::with_size(bytes);
        size_t at = 0;
        for (const AudioBuffer& part : parts)
            at += all.copy_in(at, part.bytes);
        AudioBuffer joined_parts(all, parts.front().format);
        AudioBuffer result = cut_front(joined_parts, frames);
        // The gathering stopped at a buffer of another format only while short of the frames
        // asked, so then nothing is left over and that buffer waits; else the rest waits.
        if (!joined_parts.empty())
            m_pending = joined_parts;
        return result;
    }

    void on_data(const In& payload) override
    {
        ScopedLock guard(this->lock());
        feed_consumer(decode(payload));
    }

    // After a seek: what was decoded from before is dropped and decoding starts afresh.
    void restart()
    {
        ScopedLock guard(this->lock());
        m_pending = AudioBuffer();
        reset_state();
    }

protected:
    virtual AudioBuffer decode(const In& payload) = 0;
    virtual int32_t units_for(int32_t frames) = 0;
    virtual void reset_state() { }

private:
    AudioBuffer m_pending;
};

// Gathers PCM into whole blocks and pushes each encoded block on. The block format is fixed by
// the first buffer taken; a partly filled block is padded with silence and pushed by flush,
// which every concrete encoder's destructor calls, so the tail of a recording is kept.
template <class Out> class BlockEncoder : public Consumer<AudioBuffer>, public Source<Out> {
public:
    void on_data(const AudioBuffer& buffer) override
    {
        ScopedLock guard(this->lock());
        if (m_block.empty()) {
            m_block = make_block(buffer.format);
            m_fill = 0;
        }
        if (m_block.empty() || !(buffer.format == m_block.format))
            return;
        size_t used = 0;
        while (used < buffer.size()) {
            ByteBuffer rest = ByteBuffer::slice(buffer.bytes, used, buffer.size() - used);
            size_t n = m_block.bytes.copy_in(m_fill, rest);
            m_fill += n;
            used += n;
            if (m_fill == m_block.size()) {
                this->feed_consumer(encode_block(m_block));
                m_fill = 0;
            }
        }
    }

    // Pull mode: one encoded block from what the source gives; a source that runs dry leaves
    // the block padded with silence, and an empty source gives the empty payload.
    Out get_data(int32_t) override
    {
        ScopedLock guard(this->lock());
        if (m_block.empty()) {
            AudioBuffer first = this->pull(1);
            m_block = make_block(first.format);
            if (m_block.empty())
                return Out();
            m_fill = m_block.bytes.copy_in(0, first.bytes);
        }
        int32_t frame = m_block.format.frame_bytes();
        while (m_fill < m_block.size()) {
            AudioBuffer more = this->pull(int32_t((m_block.size() - m_fill) / size_t(frame)));
            if (more.empty())
                break;
            if (more.format == m_block.format)
                m_fill += m_block.bytes.copy_in(m_fill, more.bytes);
        }
        if (m_fill == 0)
            return Out();
        pad_block();
        m_fill = 0;
        return encode_block(m_block);
    }

    // Pushes the partly filled block, padded with silence.
    void flush()
    {
        ScopedLock guard(this->lock());
        if (m_block.empty() || m_fill == 0)
            return;
        pad_block();
        m_fill = 0;
        this->feed_consumer(encode_block(m_block));
    }

protected:
    // A new block for the format, or an empty buffer with a zero format when it is not supported.
    virtual AudioBuffer make_block(const AudioFormat& format) = 0;
    virtual Out encode_block(const AudioBuffer& block) = 0;

private:
    void pad_block()
    {
        uint8_t* data = m_block.bytes.writable_data();
        std::fill(data + m_fill, data + m_block.size(), uint8_t(0));
    }

    AudioBuffer m_block;
    size_t m_fill = 0;
};
