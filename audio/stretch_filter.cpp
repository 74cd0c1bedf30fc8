// The gathering pull filter and the pitch-period stretch with its marks, period choice and cross-fades.
#include "audio/stretch_filter.h"
#include "foundation/fatal_error.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

// Input is pulled and gathered until a block exceeds block_size, then a subclass turns it into
// output that get_data hands out in pieces. StretchFilter is such a subclass: it marks pitch
// periods, repeats them with cross-fades, and reports how much input it is finished with.
// Unfinished input stays in m_input, and output written ahead of it waits in m_carry. Data can
// only be pulled, and when the source runs dry the remaining input is processed once as final.
void LevelFilter::on_data(const AudioBuffer&)
{
    ScopedLock guard(lock());
    fatal_error(u"LevelFilter::on_data", u"Not implemented");
}

AudioBuffer LevelFilter::get_data(int32_t n)
{
    ScopedLock guard(lock());
    // Leftover output goes first. The processing step may replace m_output outright, so it must
    // only run while m_output is empty, which each early return below ensures.
    if (!m_output.empty())
        return cut_front(m_output, n);
    AudioBuffer b = pull(n);
    while (!b.empty()) {
        bool gathered = false;
        // Two formats can't share a block, so the old input is finished as final and b starts the
        // new one. The gathered flag keeps b from being joined a second time below.
        if (!(b.format == m_input.format) && !m_input.empty()) {
            process_block(m_input, m_output, true);
            m_input = b;
            reset();
            gathered = true;
            if (!m_output.empty())
                return cut_front(m_output, n);
        }
        if (!gathered)
            m_input = joined(m_input, b);
        if (m_input.size() > size_t(block_size)) {
            // Only the consumed bytes are dropped; the rest is seen again with the next input. The
            // cap keeps the slice length from going below zero.
            size_t g = std::min(process_block(m_input, m_output, false), m_input.size());
            m_input = AudioBuffer(ByteBuffer::slice(m_input.bytes, g, m_input.size() - g), m_input.format);
        }
        if (!m_output.empty())
            return cut_front(m_output, n);
        b = pull(n);
    }
    if (!m_input.empty()) {
        process_block(m_input, m_output, true);
        m_input = AudioBuffer();
        return cut_front(m_output, n);
    }
    return AudioBuffer();
}

void StretchFilter::set_factor(int32_t factor)
{
    ScopedLock guard(lock());
    if (factor < 1 || factor > 3 || factor == m_factor)
        return;
    m_factor = factor;
    // The resume frame belongs to the search made with the old factor, so it goes back to the
    // start of the gathered input.
    m_resume_frame[0] = m_resume_frame[1] = 0;
}

int32_t StretchFilter::factor()
{
    ScopedLock guard(lock());
    return m_factor;
}

void StretchFilter::reset()
{
    m_resume_frame[0] = m_resume_frame[1] = 0;
}

// Input frame i corresponds to output frame factor * i, and both are cut by matching amounts. At
// factor 2, if 5200 frames come in and 4100 are consumed, 8200 output frames leave and the other
// 2200 become the carry for the next block.
size_t StretchFilter::process_block(AudioBuffer& input, AudioBuffer& output, bool final)
{
    if (m_factor == 1) {
        output = input;
        return input.size();
    }
    size_t length = size_t(m_factor) * input.size();
    ByteBuffer area = ByteBuffer::with_size(length);
    area.fill(input.format.bits == 8 ? 128 : 0);
    // Output written earlier beyond the released part goes back to the front, and stretch
    // continues behind it.
    size_t carried = area.copy_in(0, m_carry.bytes);
    int32_t frames = stretch(input, area.writable_data(), final);
    size_t bytes = size_t(frames) * size_t(input.format.frame_bytes());
    size_t out_bytes = std::min(bytes * size_t(m_factor), length);
    output = AudioBuffer(ByteBuffer::slice(area, 0, out_bytes), input.format);
    AudioBuffer rest(ByteBuffer::slice(m_carry.bytes, carried, m_carry.size() - carried), input.format);
    m_carry = joined(rest, AudioBuffer(ByteBuffer::slice(area, out_bytes, length - out_bytes), input.format));
    return bytes;
}

// The first pass finds peaks and lists splices, each a start g and a period p; the second renders
// that list for each channel. Unsupported formats consume nothing.
int32_t StretchFilter::stretch(const AudioBuffer& input, uint8_t* out, bool final)
{
    const AudioFormat f = input.format;
    int32_t a = m_factor;
    int channels = f.channels;
    bool sixteen = f.bits == 16;
    if ((a != 2 && a != 3) || input.empty() || (channels != 1 && channels != 2)
        || (f.bits != 8 && f.bits != 16) || f.rate <= 0)
        return 0;
    int32_t end = input.frames();
    // At 8000 Hz the full peak radius is 40 frames and the smallest accepted one is 13.
    int32_t r_radius = f.rate / 200;
    int32_t p_min = f.rate / 600;
    int32_t out_frames = a * end;
    const uint8_t* in = input.bytes.data();
    auto load = [&](int c, std::vector<int32_t>& into) {
        for (int32_t i = 0; i < end; ++i) {
            size_t at = size_t(i) * size_t(channels) + size_t(c);
            if (sixteen) {
                int16_t v;
                std::memcpy(&v, in + at * 2, 2);
                into[size_t(i)] = v;
            } else {
                into[size_t(i)] = int32_t(in[at]) - 128;
            }
        }
    };
    // The splices are chosen once, on the mean of the channels, and applied to every channel
    // alike, so that the channels stay in step.
    std::vector<int32_t> x(static_cast<size_t>(end));
    load(0, x);
    if (channels == 2) {
        std::vector<int32_t> other(static_cast<size_t>(end));
        load(1, other);
        for (int32_t i = 0; i < end; ++i)
            x[size_t(i)] = (x[size_t(i)] + other[size_t(i)]) / 2;
    }
    struct Splice {
        int32_t g, p;
    };
    std::vector<Splice> splices;
    int32_t i = std::clamp(std::min(m_resume_frame[0], m_resume_frame[1]), 0, end);
    const int32_t first_out = a * i;
    int32_t o = first_out;
    std::vector<Mark> marks;
    auto emit = [&](int32_t g, int32_t p) {
        if (p <= 0)
            return;
        splices.push_back({ g, p });
        o += (a == 3 ? 3 : 2) * p;
    };
    while (i < end) {
        int32_t j = i + 1;
        // A run is a stretch of samples with the same sign. A zero ends it, since the product is
        // then not positive.
        while (j < end && int64_t(x[size_t(j - 1)]) * x[size_t(j)] > 0)
            ++j;
        // A run touching the end may go on in the next block, so it is left for then unless this
        // is the final one.
        if (!final && j == end)
            break;
        int32_t cpos = i;
        for (int32_t q = i; q < j; ++q)
            if (x[size_t(q)] > x[size_t(cpos)])
                cpos = q;
        int32_t d = x[size_t(cpos)];
        if (!final && cpos >= end - r_radius)
            break;
        bool mark = false;
        int32_t k = 1;
        if (d >= 0) {
            if (j < end - r_radius) {
                // k grows while no sample within that distance on either side is higher; places
                // outside the input count as lower. At 8000 Hz a higher neighbour 10 frames away
                // rejects the peak, and one 20 frames away still allows a mark, but not one that
                // closes a group.
                while (k < r_radius && (cpos - k < 0 || x[size_t(cpos - k)] <= d)
                    && (cpos + k >= end || x[size_t(cpos + k)] <= d))
                    ++k;
                mark = k >= p_min;
            } else if (final) {
                // Near the end of the final block the full radius is assumed, so the marks still
                // waiting are turned into splices.
                mark = true;
                k = r_radius;
            }
        }
        if (mark) {
            // The mark keeps the start of the run, not the place of its peak, so that cuts fall
            // where the sign changes.
            marks.push_back({ i, d });
            // A dominant peak closes the group. The walk goes from the first mark to the newest,
            // choosing the nearest peak height between those two: with heights 100, 60, 95, 90 it
            // skips 60 and splices from 100 to 95, then from 95 to 90.
            if (k >= r_radius && marks.size() >= 2) {
                int32_t lo = std::min(marks[0].peak, d);
                int32_t hi = std::max(marks[0].peak, d);
                size_t from = 0;
                while (from + 1 < marks.size()) {
                    size_t chosen = 0;
                    int64_t best = -1;
                    for (size_t m = from + 1; m < marks.size(); ++m) {
                        if (marks[m].peak < lo || marks[m].peak > hi)
                            continue;
                        int64_t dist = std::llabs(int64_t(marks[m].peak) - marks[from].peak);
                        if (best < 0 || dist < best) {
                            best = dist;
                            chosen = m;
                        }
                    }
                    if (best < 0)
                        break;
                    emit(marks[from].start, marks[chosen].start - marks[from].start);
                    from = chosen;
                }
                Mark newest = marks.back();
                // The newest mark stays as the start of the next group, so consecutive periods
                // join without a gap.
                marks.assign(1, newest);
            } else if (marks.size() == 5) {
                // Without a dominant peak, five marks are enough to decide one period: the mark
                // closest in height to the first ends it, and it becomes the new first mark.
                size_t chosen = 1;
                for (size_t m = 2; m < 5; ++m)
                    if (std::llabs(int64_t(marks[m].peak) - marks[0].peak)
                        < std::llabs(int64_t(marks[chosen].peak) - marks[0].peak))
                        chosen = m;
                emit(marks[0].start, marks[chosen].start - marks[0].start);
                marks.erase(marks.begin(), marks.begin() + long(chosen));
            }
        }
        if (j == end)
            break;
        i = j;
    }
    for (int c = 0; c < channels; ++c) {
        // For stereo, x still holds the mean used in the search, so each channel has to be loaded
        // again; for mono it already holds the right samples.
        if (c > 0 || channels == 2)
            load(c, x);
        auto put = [&](int32_t frame, int32_t value) {
            if (frame < 0 || frame >= out_frames)
                return;
            size_t at = size_t(frame) * size_t(channels) + size_t(c);
            if (sixteen) {
                int16_t v = int16_t(std::clamp(value, -32768, 32767));
                std::memcpy(out + at * 2, &v, 2);
            } else {
                out[at] = uint8_t(std::clamp(value + 128, 0, 255));
            }
        };
        auto sample = [&](int64_t n) { return n >= 0 && n < end ? x[size_t(n)] : 0; };
        int32_t w = first_out;
        for (const Splice& s : splices) {
            int32_t g = s.g;
            int32_t p = s.p;
            int32_t r = end - g;
            if (a == 3) {
                // The extra copy for factor 3 fades from this period towards the previous one,
                // ending near sample(g), where the plain copy below begins. With no previous
                // period in the input it stays plain.
                for (int32_t t = 0; t < p; ++t)
                    put(w + t,
                        t < p - g
                            ? sample(g + t)
                            : int32_t((int64_t(p - t) * sample(g + t) + int64_t(t) * sample(g + t - p)) / p));
                w += p;
            }
            for (int32_t t = 0; t < p; ++t)
                put(w + t, sample(g + t));
            w += p;
            // The last copy begins at sample(g + p), right after the plain copy, and fades back
            // into this period, so it ends next to g + p, where an adjoining splice starts. With p
            // = 50, t = 25 mixes both halves equally.
            for (int32_t t = 0; t < p; ++t)
                put(w + t,
                    p + t >= r - 1
                        ? sample(g + t)
                        : int32_t((int64_t(p - t) * sample(g + p + t) + int64_t(t) * sample(g + t)) / p));
            w += p;
        }
        if (final)
            for (int32_t q = w; q < out_frames; ++q)
                put(q, 0);
    }
    if (final)
        o = out_frames;
    // Each splice adds factor * p output frames, so this division gives the old resume frame plus
    // the periods spliced.
    m_resume_frame[0] = m_resume_frame[1] = o / a;
    if (final) {
        m_resume_frame[0] = m_resume_frame[1] = 0;
        return end;
    }
    int32_t h = end;
    for (int c = 0; c < channels; ++c)
        h = std::min(h, m_resume_frame[c]);
    // A tenth of a second before the resume frame is kept, because the peak search and the factor
    // 3 fade look backwards. If nothing can be dropped, 0 is returned and get_data gathers more
    // input.
    int32_t m = std::max(h - f.rate / 10, 0);
    for (int c = 0; c < channels; ++c)
        m_resume_frame[c] -= m;
    return m;
}
