// The dynamics filter: transfer table, level lookup, de-clipping, dominant-peak level shaping, pull and push
// paths.
#include "audio/dynamics_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Gathers audio into blocks and gives it new levels, working between dominant peaks so that the
// gain changes slowly. Both the pull path and the push path join buffers in m_pending and hand
// them to process_block, which declips and shapes one channel at a time in place and answers how
// many leading bytes are finished. Finished bytes go out and the rest waits for more audio. The
// last peak and the resume frame of each channel link one block to the next; resume frames count
// from the start of m_pending, so they must move whenever its front is cut off.
int32_t to_int(double v)
{
    // NaN is the one value unequal to itself. It and values outside the range have no defined
    // conversion to int32_t.
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

// End of the half-wave that starts at i: the first frame after i whose product with the one
// before is not positive, or the end.
int32_t half_wave_end(const int32_t* s, int32_t i, int32_t end)
{
    int32_t j = i + 1;
    // A zero also ends the half-wave: 5, 0, 3 splits before the 0 and again before the 3. The
    // product is taken in 64 bits because two 32-bit values can overflow.
    while (j < end && int64_t(s[j - 1]) * s[j] > 0)
        ++j;
    return std::min(j, end);
}

} // namespace

DynamicsFilter::DynamicsFilter()
{
    for (int i = 0; i < 256; ++i)
        m_table[i] = i + 1;
}

int32_t DynamicsFilter::table(int i)
{
    // The index is not checked: i must be 0 to 255.
    ScopedLock guard(lock());
    return m_table[i];
}

void DynamicsFilter::clear_state()
{
    // Audio already gathered in m_pending and m_ready stays.
    ScopedLock guard(lock());
    m_prev_peak[0] = m_prev_peak[1] = 0;
    m_resume_frame[0] = m_resume_frame[1] = 0;
}

void DynamicsFilter::set_table(const int32_t* entries)
{
    ScopedLock guard(lock());
    if (!entries) {
        for (int i = 0; i < 256; ++i)
            m_table[i] = i + 1;
        m_identity = true;
        return;
    }
    // Reads 256 values from the caller, so a shorter array must not be passed.
    std::memcpy(m_table, entries, sizeof m_table);
    m_identity = false;
}

void DynamicsFilter::set_params(int curve, int noise, int limiter)
{
    ScopedLock guard(lock());
    if (curve < -256 || curve > 256 || noise < 0 || noise > 256 || limiter < 0 || limiter > 256)
        return;
    // The identity flag makes both data paths bypass the shaping.
    if (curve == 0 && noise == 0 && limiter == 0) {
        for (int i = 0; i < 256; ++i)
            m_table[i] = i + 1;
        m_identity = true;
        return;
    }
    m_identity = false;
    int32_t t[256];
    for (int i = 0; i < 256; ++i) {
        double x = (i + 1) / 256.0;
        // A curve below 0 bends the table under the diagonal, one above 0 over it. For input 128
        // (x = 0.5), curve -32 gives p = 2 and 256 - 221 = 35, while curve 32 gives 221. Both ends
        // of the formula meet at 256 for x = 1, and curve 0 gives i + 1.
        if (curve <= 0) {
            double p = 1.0 - curve / 32.0;
            t[i] = 256 - int32_t(std::pow(1.0 - std::pow(x, p), 1.0 / p) * 256.0);
        } else {
            double p = 1.0 + curve / 32.0;
            t[i] = int32_t(std::pow(1.0 - std::pow(1.0 - x, p), 1.0 / p) * 256.0);
        }
    }
    int a = noise;
    // Entries below a become 0 and those from a to k climb in a straight line toward f. For noise
    // 64, k is 129: entry 64 is 0 and entry 128 is 64 * f / 65. Within the accepted range k is at
    // least a + 1, so the division by k - a cannot be by zero. f is read before the entries are
    // overwritten.
    int k = int(std::sqrt(double(a)) * 16.0 + 1.0);
    int32_t f = t[std::min(k, 255)];
    for (int j = 0; j < std::min(a, 256); ++j)
        t[j] = 0;
    for (int j = a; j < k && j < 256; ++j)
        t[j] = ((j - a) * f) / (k - a);
    int b = limiter;
    // Levels above h are squeezed. Limiter 128 gives h = 64 and a slope of 64 / 192, so 256
    // becomes 64 + 64 + 1 = 129. Limiter 0 gives h = 256, where the formula would divide by zero
    // and nothing needs limiting.
    int h = (b - 256) * (b - 256) / 256;
    if (h < 256)
        for (int i = 0; i < 256; ++i)
            if (h < t[i])
                t[i] = h + ((t[i] - h) * (256 - h - b)) / (256 - h) + 1;
    std::memcpy(m_table, t, sizeof t);
}

int64_t DynamicsFilter::lookup(int32_t s) const
{
    // Interpolates within a segment of 128 input steps, from entry i - 1 (or 0 for the first) to
    // entry i. With the identity table, 1000 gives i = 7 and f = 104, so 24 * 7 + 104 * 8 = 1000
    // and the level is unchanged. Magnitudes are taken in 64 bits because the lowest int32_t has
    // no positive counterpart.
    int64_t m = std::llabs(int64_t(s));
    int64_t i = m / 128;
    int64_t f = m % 128;
    int64_t t0 = i == 0 ? 0 : m_table[std::min<int64_t>(i - 1, 255)];
    int64_t t1 = i >= 256 ? 256 : m_table[i];
    int64_t l = ((128 - f) * t0 + f * t1) * 16384;
    // 2^29 stands for 32768, one more than a positive 16-bit sample can hold; the negative side
    // can reach it.
    if (l == (int64_t(1) << 29) && s > 0)
        l = (int64_t(1) << 29) - 1;
    return l;
}

int64_t DynamicsFilter::gain(int32_t peak) const
{
    // Avoids dividing by zero. It also means that shaping starts from gain 0 while no peak has
    // been seen.
    if (peak == 0)
        return 0;
    return lookup(peak) / std::llabs(int64_t(peak));
}

void DynamicsFilter::declip(int32_t* s, int32_t n)
{
    // A clipped run needs at least three frames, so shorter half-waves have nothing to repair.
    if (n <= 2)
        return;
    // A clipped run covers frames k up to but not including u at value v. din and dout are the
    // steepness on entering and leaving, gl and hl the magnitudes just outside, and i the number
    // of steps between those outside frames.
    struct Run {
        int32_t k, u, v;
        double din, dout, gl, hl, i;
    };
    std::vector<Run> runs;
    int32_t clip = 0;
    int32_t best = 0;
    for (int32_t k = 0; k < n;) {
        int32_t v = s[k];
        if (v != 32767 && v != -32768) {
            ++k;
            continue;
        }
        int32_t u = k + 1;
        // A single differing frame inside the run is bridged if the next one is clipped again.
        while (u < n && (s[u] == v || (u + 1 < n && s[u + 1] == v)))
            ++u;
        if (u - k >= 3) {
            // At the edges of the half-wave a missing neighbour takes the nearest known value,
            // which makes that step 0.
            double w = k >= 1 ? s[k - 1] : v;
            double w2 = k >= 2 ? s[k - 2] : w;
            double b = u < n ? s[u] : v;
            double b2 = u + 1 < n ? s[u + 1] : b;
            Run r { k, u, v, std::max(std::fabs(w - w2), std::fabs(v - w)),
                std::max(std::fabs(b - b2), std::fabs(v - b)), std::fabs(w), std::fabs(b),
                double(u - k + 1) };
            // With no slope on either side there is nothing to estimate a peak from, and the
            // divisor below would be 0.
            if (r.din + r.dout > 0) {
                // j is where the rise gl + din * j / 2 meets the fall hl + dout * (i - j) / 2.
                // With 30000 on both sides, slopes of 2767 and five clipped frames, i = 6 and j =
                // 3, so the estimated peak is 34150. Estimates stop at 49152, one and a half times
                // full scale.
                double j = ((r.hl - r.gl) * 2 + r.i * r.dout) / (r.din + r.dout);
                int32_t estimate = std::min(to_int(r.din * j * 0.5 + r.gl), 49152);
                if (estimate > best) {
                    best = estimate;
                    clip = v > 0 ? 32767 : 32768;
                }
                runs.push_back(r);
            }
        }
        k = u;
    }
    if (runs.empty() || clip >= best)
        return;
    // The highest estimate sets one scale for the whole half-wave, so the rebuilt top fits and its
    // surroundings keep their proportion to it. A peak of 34150 gives 32767 * 16384 / 34150 =
    // 15720.
    int64_t scale = int64_t(clip) * 16384 / best;
    auto scaled = [&](int32_t from, int32_t to) {
        for (int32_t x = from; x < to; ++x)
            s[x] = int32_t(scale * s[x] / 16384);
    };
    int32_t done = 0;
    for (const Run& r : runs) {
        scaled(done, r.k);
        double sign = r.v > 0 ? 1.0 : -1.0;
        double j = ((r.hl - r.gl) * 2 + r.i * r.dout) / (r.din + r.dout);
        double l_top = j;
        // If the estimate reaches the cap, the rise stops at j and the fall begins at l_top, with
        // a flat stretch between them. Otherwise both points are the same.
        if (to_int(r.din * j * 0.5 + r.gl) >= 49152) {
            j = r.din > 0 ? ((49152 - r.gl) * 2) / r.din : 0;
            l_top = r.dout > 0 ? r.i - ((49152 - r.hl) * 2) / r.dout : r.i;
        }
        int32_t count = r.u - r.k;
        int32_t l = 1;
        int64_t din = int64_t(r.din);
        int64_t dout = int64_t(r.dout);
        // l counts frames from the one before the run, so l = 1 writes s[k]. The rise ends at gl +
        // din * j / 2 when l equals j.
        for (; l <= count && l <= j; ++l) {
            int64_t ol = din * l;
            double v = ((r.din - double(ol) / j) * (l - 1) * 0.5 + double(ol / 2) + r.gl) * double(scale)
                / 16384.0;
            s[r.k + l - 1] = to_int(sign * std::floor(v));
        }
        for (; l <= count && l <= l_top; ++l)
            s[r.k + l - 1] = to_int(sign * double(scale * 3));
        for (; l <= count && l < r.i; ++l) {
            // q counts the steps left to the frame after the run. The loops above leave l beyond
            // l_top, so i - l_top stays positive.
            int64_t q = int64_t(r.i) - l;
            int64_t nq = q * dout;
            double v = ((r.dout - double(nq) / (r.i - l_top)) * double(q) * 0.5 + double(nq / 2) + r.hl)
                * double(scale) / 16384.0;
            s[r.k + l - 1] = to_int(sign * std::floor(v));
        }
        done = r.u;
    }
    scaled(done, n);
}

// Walks the half-waves from the resume frame and looks for dominant peaks, those with nothing
// larger less than w frames away. Each one found fixes the gain up to the end of its half-wave,
// with a ramp from the previous peak's gain. Half-waves without such a peak wait until a later one
// covers them. best_pos and best_peak report the widest-reaching candidate, which process_block
// needs if no peak qualifies.
void DynamicsFilter::shape_channel(std::vector<int32_t>& s, int c, int32_t rate, int32_t e, bool final,
    int32_t& best_pos, int32_t& best_peak)
{
    int32_t f_end = int32_t(s.size());
    int32_t w = rate / 10;
    int32_t h = m_resume_frame[c];
    int32_t j = h;
    int32_t best_radius = 0;
    best_pos = m_resume_frame[c];
    best_peak = m_prev_peak[c];
    auto apply = [&](int32_t from, int32_t to, int64_t g) {
        for (int32_t x = from; x < to; ++x)
            s[size_t(x)] = int32_t(int64_t(s[size_t(x)]) * g / 16384);
    };
    // Magnitudes from h on, and the largest of each run of 16: the radius search skips whole
    // runs. Frames from h on keep their values while the loop runs (the gains go only to frames
    // before the new h), so these stay true.
    constexpr int32_t run = 16;
    m_magnitude.resize(s.size());
    m_run_max.resize(s.size() / run + 1);
    // Rounded down so that the first run's maximum covers a whole run; entries before it may be
    // stale and are not read.
    int32_t first_run = h / run;
    for (int32_t i = first_run * run; i < f_end; ++i)
        m_magnitude[size_t(i)] = std::abs(s[size_t(i)]);
    for (int32_t b = first_run; b * run < f_end; ++b) {
        int32_t largest = 0;
        for (int32_t i = b * run; i < std::min(f_end, b * run + run); ++i)
            largest = std::max(largest, m_magnitude[size_t(i)]);
        m_run_max[size_t(b)] = largest;
    }
    const int32_t* mag = m_magnitude.data();
    const int32_t* run_max = m_run_max.data();
    // The distance to the nearest frame after o (before o, not before h) whose magnitude passes
    // `at`, looking at distances below `limit`; `limit` when there is none.
    auto right_distance = [&](int32_t o, int32_t limit, int32_t at) {
        int32_t end = int32_t(std::min<int64_t>(f_end, int64_t(o) + limit));
        int32_t k = o + 1;
        for (; k < end && k % run != 0; ++k)
            if (mag[k] > at)
                return k - o;
        // A run is skipped only if it lies wholly inside the range and its maximum does not pass.
        // From o = 20 the first loop checks 21 to 31, then runs starting at 32 are tested by one
        // comparison each.
        while (k + run <= end && run_max[k / run] <= at)
            k += run;
        for (; k < end; ++k)
            if (mag[k] > at)
                return k - o;
        return limit;
    };
    auto left_distance = [&](int32_t o, int32_t limit, int32_t at) {
        // Frames before h already have their gain, so their magnitudes can no longer be compared.
        int32_t low = int32_t(std::max<int64_t>(h, int64_t(o) - limit + 1));
        int32_t k = o - 1;
        for (; k >= low && (k + 1) % run != 0; --k)
            if (mag[k] > at)
                return o - k;
        while (k - run + 1 >= low && run_max[k / run] <= at)
            k -= run;
        for (; k >= low; --k)
            if (mag[k] > at)
                return o - k;
        return limit;
    };
    while (j < e) {
        int32_t m = half_wave_end(s.data(), j, f_end);
        // The half-wave may go on in the next block, so its true peak is not known yet.
        if (m == f_end && !final)
            break;
        // Peaks are sought before e only; in a block that is not final this leaves w frames of
        // look-ahead.
        int32_t stop = std::min(m, e);
        int32_t o = j;
        for (int32_t x = j; x < stop; ++x)
            if (std::abs(s[size_t(x)]) > std::abs(s[size_t(o)]))
                o = x;
        int32_t t = s[size_t(o)];
        if (t == 0) {
            j = m;
            continue;
        }
        int32_t at = std::abs(t);
        // r grows from 1 while r < w and neither the frame r before o (from h on) nor the one
        // r after it is larger than |t|.
        int32_t r = 1;
        if (w > 1) {
            r = right_distance(o, w, at);
            // The right distance becomes the limit of the left search, so the result is the
            // smaller of both.
            r = std::min(r, left_distance(o, r, at));
        }
        if (r >= best_radius) {
            best_radius = r;
            best_pos = m;
            best_peak = t;
        }
        if (r < w) {
            j = m;
            continue;
        }
        int64_t g1 = gain(t);
        int64_t g0 = gain(m_prev_peak[c]);
        if (m >= f_end - 1)
            m = f_end;
        int32_t s0, s1;
        int32_t prev = std::abs(m_prev_peak[c]);
        // For a louder peak the ramp starts at once and ends at the last half-wave boundary found
        // before the samples outgrow the previous peak. The new gain is then in place for the loud
        // part.
        if (prev < at) {
            s0 = h;
            s1 = -1;
            for (int32_t k = h + 1; k < j; ++k) {
                if (int64_t(s[size_t(k - 1)]) * s[size_t(k)] <= 0)
                    s1 = k;
                if (std::abs(s[size_t(k)]) > prev)
                    break;
            }
            if (s1 < 0)
                s1 = j;
        } else {
            // For a peak that is not louder, the old gain is held past the last sample larger than
            // the new peak, and the ramp runs from a half-wave boundary after it up to j.
            s1 = j;
            s0 = -1;
            for (int32_t k = j - 1; k >= h + 1; --k) {
                if (int64_t(s[size_t(k - 1)]) * s[size_t(k)] <= 0)
                    s0 = k;
                if (std::abs(s[size_t(k)]) > at)
                    break;
            }
            if (s0 < 0)
                s0 = h;
            apply(h, s0, g0);
        }
        int64_t n = s1 - s0;
        // The ramp begins at g0 and stops one step short of g1: for n = 4 the third frame gets (2
        // * g0 + 2 * g1) / 4. With n = 0 the loop does not run, so there is no division by zero.
        for (int64_t q = 0; q < n; ++q) {
            size_t x = size_t(s0 + q);
            s[x] = int32_t(int64_t(s[x]) * (g0 * (n - q) + g1 * q) / (n * 16384));
        }
        apply(s1, m, g1);
        m_resume_frame[c] = m;
        m_prev_peak[c] = t;
        if (m >= e)
            break;
        h = j = m;
    }
    if (final) {
        // What follows the last dominant peak goes out with that peak's gain (or, before any
        // peak, with the gain of its own largest sample).
        int32_t from = m_resume_frame[c];
        int32_t peak = m_prev_peak[c];
        if (peak == 0)
            for (int32_t x = from; x < f_end; ++x)
                if (std::abs(s[size_t(x)]) > std::abs(peak))
                    peak = s[size_t(x)];
        if (peak != 0)
            apply(from, f_end, gain(peak));
        m_resume_frame[c] = f_end;
    }
}

size_t DynamicsFilter::process_block(AudioBuffer& block, bool final)
{
    const AudioFormat fmt = block.format;
    int channels = fmt.channels;
    if ((channels != 1 && channels != 2) || fmt.rate <= 0 || (fmt.bits != 8 && fmt.bits != 16))
        return 0;
    int32_t frames = block.frames();
    int32_t w = fmt.rate / 10;
    // The last tenth of a second is look-ahead until the final block.
    int32_t e = final ? frames : frames - w;
    if (e <= 0 && !(final && frames > 0))
        return 0;
    bool sixteen = fmt.bits == 16;
    uint8_t* data = block.bytes.writable_data();
    int32_t best_pos[2] = {};
    int32_t best_peak[2] = {};
    std::vector<int32_t> s(static_cast<size_t>(frames));
    for (int c = 0; c < channels; ++c) {
        for (int32_t i = 0; i < frames; ++i) {
            if (sixteen) {
                int16_t v;
                std::memcpy(&v, data + (size_t(i) * size_t(channels) + size_t(c)) * 2, 2);
                s[size_t(i)] = v;
            } else {
                // Brings 8-bit samples to 16-bit scale for the table: 200 becomes 72 * 256 =
                // 18432. The shift by 8 undoes it on output.
                s[size_t(i)] = (int32_t(data[size_t(i) * size_t(channels) + size_t(c)]) - 128) * 256;
            }
        }
        if (sixteen) {
            // Starts at the resume frame because earlier frames are already shaped. A half-wave
            // touching the block's end is left until its rest arrives.
            for (int32_t i = m_resume_frame[c]; i < e;) {
                int32_t j = half_wave_end(s.data(), i, frames);
                if (!final && j == frames)
                    break;
                declip(s.data() + i, j - i);
                i = j;
            }
        }
        shape_channel(s, c, fmt.rate, e, final, best_pos[c], best_peak[c]);
        for (int32_t i = 0; i < frames; ++i) {
            if (sixteen) {
                int16_t v = int16_t(std::clamp(s[size_t(i)], -32768, 32767));
                std::memcpy(data + (size_t(i) * size_t(channels) + size_t(c)) * 2, &v, 2);
            } else {
                data[size_t(i) * size_t(channels) + size_t(c)]
                    = uint8_t(std::clamp((s[size_t(i)] >> 8) + 128, 0, 255));
            }
        }
    }
    // Frames are interleaved, so only those finished in every channel can leave. With resume
    // frames 3000 and 5000, 3000 frames go and the positions become 0 and 2000.
    int32_t consumed = m_resume_frame[0];
    for (int c = 1; c < channels; ++c)
        consumed = std::min(consumed, m_resume_frame[c]);
    // More than one second without progress forces some, so that the gathered audio cannot grow
    // without limit. The best candidates then serve as the previous peaks, and the earliest of
    // their positions becomes the cut.
    if (consumed == 0 && frames > fmt.rate) {
        int32_t first = best_pos[0];
        for (int c = 1; c < channels; ++c)
            first = std::min(first, best_pos[c]);
        if (first > 0) {
            for (int c = 0; c < channels; ++c) {
                if (std::abs(best_peak[c]) > std::abs(m_prev_peak[c]))
                    m_prev_peak[c] = best_peak[c];
                m_resume_frame[c] = best_pos[c] - first;
            }
            consumed = first;
        } else {
            // No cut is possible if a channel's best position is still 0, as when it holds only
            // zeros; the whole block is let go.
            m_resume_frame[0] = m_resume_frame[1] = 0;
            consumed = frames;
        }
    } else {
        for (int c = 0; c < channels; ++c)
            m_resume_frame[c] -= consumed;
    }
    if (final) {
        m_prev_peak[0] = m_prev_peak[1] = 0;
        m_resume_frame[0] = m_resume_frame[1] = 0;
    }
    return size_t(consumed) * size_t(fmt.frame_bytes());
}

void DynamicsFilter::release(AudioBuffer& block, size_t bytes, AudioBuffer& into)
{
    // The finished part must be taken first, since the next line replaces the block it is cut
    // from.
    into = AudioBuffer(ByteBuffer::slice(block.bytes, 0, bytes), block.format);
    block = AudioBuffer(ByteBuffer::slice(block.bytes, bytes, block.size() - bytes), block.format);
}

AudioBuffer DynamicsFilter::get_data(int32_t n)
{
    ScopedLock guard(lock());
    // The bypass leaves m_pending and m_ready untouched.
    if (m_identity)
        return pull(n);
    if (!m_ready.empty())
        return cut_front(m_ready, n);
    AudioBuffer b = pull(5000);
    while (!b.empty()) {
        // Two formats cannot be joined, so the old audio is finished as a final block and the new
        // buffer starts the next one with fresh state.
        if (!(b.format == m_pending.format) && !m_pending.empty()) {
            size_t done = process_block(m_pending, true);
            m_ready = AudioBuffer(ByteBuffer::slice(m_pending.bytes, 0, done), m_pending.format);
            m_pending = b;
            m_prev_peak[0] = m_prev_peak[1] = 0;
            m_resume_frame[0] = m_resume_frame[1] = 0;
        } else {
            // Measured before joining: a block is processed once it already held 32001 bytes when
            // another buffer came. This spares a pass over everything for each small pull.
            bool enough = m_pending.size() >= 32001;
            m_pending = joined(m_pending, b);
            if (enough) {
                size_t done = process_block(m_pending, false);
                release(m_pending, done, m_ready);
            }
        }
        if (!m_ready.empty())
            return cut_front(m_ready, n);
        b = pull(5000);
    }
    // The source has no more to give, so the remainder is processed without waiting for
    // look-ahead.
    if (!m_pending.empty()) {
        size_t done = process_block(m_pending, true);
        m_ready = AudioBuffer(ByteBuffer::slice(m_pending.bytes, 0, done), m_pending.format);
        m_pending = AudioBuffer();
        if (!m_ready.empty())
            return cut_front(m_ready, n);
    }
    return AudioBuffer();
}

void DynamicsFilter::on_data(const AudioBuffer& b)
{
    // The lock is held while the consumer is fed.
    ScopedLock guard(lock());
    if (m_identity) {
        feed_consumer(b);
        return;
    }
    if (!(b.format == m_pending.format) && !m_pending.empty()) {
        size_t done = process_block(m_pending, true);
        if (done > 0)
            feed_consumer(AudioBuffer(ByteBuffer::slice(m_pending.bytes, 0, done), m_pending.format));
        m_pending = AudioBuffer();
        m_prev_peak[0] = m_prev_peak[1] = 0;
        m_resume_frame[0] = m_resume_frame[1] = 0;
    }
    m_pending = joined(m_pending, b);
    // Unlike the pull path, each buffer is processed on arrival; what is not finished stays in
    // m_pending.
    size_t done = process_block(m_pending, false);
    AudioBuffer out;
    release(m_pending, done, out);
    if (!out.empty())
        feed_consumer(out);
}
