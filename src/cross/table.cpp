// The rows of tolmarin-cross's tables.
#include "cross/table.h"

#include <algorithm>
#include <charconv>

#include "shared/tsv.h"

namespace tolmarin {

namespace {

// Puts the tab before the number, so a row's first field has to be written without this helper.
// The cast rounds to single precision before formatting.
void add(std::string& out, double v)
{
    out += '\t';
    add_tsvnum(out, static_cast<float>(v));
}

} // namespace

// The column order here must match the order in which add_cross_rows appends its fields.
std::string cross_header(const std::vector<double>& levels, bool signif)
{
    std::string h = "period\ttime\tcoherence\tphase_diff\tlag\tphase_ci\tamplitude_a\tphase_a"
                    "\tskipped_a\tamplitude_b\tphase_b\tskipped_b";
    if (signif)
        h += "\tcoherence_p" + level_names("coherence_threshold", levels);
    return h + "\n";
}

std::string cross_periods_header(const std::vector<double>& levels, bool signif)
{
    std::string h = "period\tcells\ttested\tmean_coherence\tmean_phase_diff\tmean_lag";
    if (signif)
        h += "\tmean_coherence_p" + level_names("mean_coherence_threshold", levels);
    return h + "\n";
}

void add_cross_rows(std::string& out, const crossperiod& r, const crossgrid& g,
                    std::size_t nlevels, bool signif, const double* origin, int from, int to)
{
    std::string per;
    add_tsvnum(per, r.period);
    // Both ends are clamped to the period's cells: with n = 10, from = 8 and to = 20 write cells 8
    // and 9, while to = 0 writes none.
    for (int c = std::max(0, from); c < (to < 0 ? r.n : std::min(to, r.n)); ++c) {
        const std::size_t i = std::size_t(c);
        out += per;
        // Computed from the cell index rather than by repeated addition, so a stretch starting at
        // any cell gives the same times as one whole pass.
        const double t = g.t0 + double(r.first + c) * g.dt;
        if (origin) {
            // The shortest text of a double takes at most 24 characters, so the conversion cannot
            // run out of room.
            char buf[40];
            out += '\t';
            out.append(buf, std::to_chars(buf, buf + sizeof buf, t + *origin).ptr);
        } else {
            add(out, t);
        }
        add(out, r.coherence[i]);
        add(out, r.phase[i]);
        add(out, r.lag[i]);
        add(out, r.phase_ci[i]);
        add(out, r.amp_a[i]);
        add(out, r.phase_a[i]);
        out += '\t';
        out += skip_word(r.why_a[i]);
        add(out, r.amp_b[i]);
        add(out, r.phase_b[i]);
        out += '\t';
        out += skip_word(r.why_b[i]);
        // Thresholds lie cell by cell, nlevels to each: with 3 levels, cell 2 reads entries 6 to
        // 8.
        if (signif) {
            add(out, r.p_value[i]);
            for (std::size_t l = 0; l < nlevels; ++l)
                add(out, r.threshold[i * nlevels + l]);
        }
        out += '\n';
    }
}

void add_cross_period(std::string& out, const crossperiod& r, std::size_t nlevels, bool signif)
{
    add_tsvnum(out, r.period);
    // Counts are written as integers, since single precision would lose digits above 2^24.
    out += '\t' + std::to_string(r.n) + '\t' + std::to_string(r.tested_cells);
    add(out, r.mean_coherence);
    add(out, r.mean_phase);
    add(out, r.mean_lag);
    if (signif) {
        add(out, r.mean_p);
        // A period without cells (no overlap) has no thresholds: NaN.
        for (std::size_t l = 0; l < nlevels; ++l)
            add(out, l < r.mean_threshold.size() ? r.mean_threshold[l]
                                                 : std::numeric_limits<double>::quiet_NaN());
    }
    out += '\n';
}

} // namespace tolmarin
