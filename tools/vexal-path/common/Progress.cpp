// The progress bar on stderr and its estimate of the time left.
#include "common/Progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ostream>

#include "common/Tool.h"

namespace vexalpath {

// Draws a one-line progress bar and estimates the time left from the work finished so far. Both
// Update overloads work out a percentage and a time text and hand them to Draw, which drops
// redraws that come too soon; Finish forces the last one through. CostEstimate keeps weight and
// seconds totals per kind of item, moved along by Finished, and its SecondsLeft suits the second
// Update, NAN included.
bool WantProgress(const std::string& mode, bool large) {
    if (mode != "auto" && mode != "always" && mode != "never") throw UsageError("--progress is auto, always or never");
    return mode == "always" || (mode == "auto" && large && isatty(2));
}

// A total of 0 becomes 1, because Update and Draw divide by it or print it; an empty job ends as
// 1/1.
Progress::Progress(std::ostream& err, bool shown, size_t total)
    : m_Err(err), m_Shown(shown), m_Total(total == 0 ? 1 : total), m_Start(std::chrono::steady_clock::now()) {}

void Progress::Update(size_t done) {
    if (!m_Shown) return;
    done = std::min(done, m_Total);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    std::string eta;
    if (done == m_Total) {
        eta = ", " + std::to_string(static_cast<long>(std::lround(spent))) + " s";
    } else if (done > 0) {
        // With 80 of 400 items done in 2 s this gives 2 / 80 * 320 = 8 s left.
        const double left = spent / static_cast<double>(done) * static_cast<double>(m_Total - done);
        eta = ", " + std::to_string(static_cast<long>(std::ceil(left))) + " s left";
    }
    Draw(done, static_cast<int>(done * 100 / m_Total), eta);
}

void Progress::Update(size_t done, double secondsLeft) {
    if (!m_Shown) return;
    // Without a usable estimate, or once all items are done, the even-spread overload takes over;
    // it is the one that draws 100 %.
    if (std::isnan(secondsLeft) || done >= m_Total) return Update(done);
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_Start).count();
    const double left = std::max(0.0, secondsLeft);
    // With 30 s spent and 10 s left this is 75 %. It is capped at 99 so that rounding or an
    // estimate of 0 cannot show a finished bar while items remain.
    const int pct = spent + left > 0 ? std::min(99, static_cast<int>(100 * spent / (spent + left))) : 0;
    Draw(done, pct, ", " + std::to_string(static_cast<long>(std::ceil(left))) + " s left");
}

void Progress::Draw(size_t done, int pct, const std::string& eta) {
    const auto now = std::chrono::steady_clock::now();
    if (pct == m_Percent && now - m_Last < std::chrono::milliseconds(500)) return;
    m_Percent = pct;
    m_Last = now;
    // The return character redraws over the same line, and the trailing spaces cover what a longer
    // previous text left behind. Each of the 25 cells stands for 4 %.
    m_Err << "\r[" << std::string(static_cast<size_t>(pct / 4), '#')
          << std::string(static_cast<size_t>(25 - pct / 4), ' ') << "] " << pct << "% " << done << "/" << m_Total << eta
          << "    " << std::flush;
}

void Progress::Finish() {
    if (!m_Shown) return;
    // No real percentage is -1, so Draw cannot skip the final bar even if 100 % was drawn a moment
    // ago.
    m_Percent = -1;
    Update(m_Total);
    m_Err << "\n";
}

}  // namespace vexalpath

namespace vexalpath {

CostEstimate::CostEstimate(std::vector<double> priors)
    : m_Prior(std::move(priors)),
      m_DoneWeight(m_Prior.size()),
      m_DoneSeconds(m_Prior.size()),
      m_LeftWeight(m_Prior.size()) {}

CostEstimate::CostEstimate(const std::vector<Item>& items, std::vector<double> priors)
    : CostEstimate(std::move(priors)) {
    m_Items.reserve(items.size());
    for (const Item& i : items) Add(i);
}

// The kind takes the top 3 bits and the weight the low 13: kind 2 with weight 300 becomes 2 << 13
// | 300 = 16684. Clamping keeps an oversized weight from spilling into the kind bits.
uint16_t CostEstimate::Pack(const Item& item) {
    const long weight = std::clamp(std::lround(item.Weight), 0L, 8191L);
    return static_cast<uint16_t>(std::clamp(item.Kind, 0, 7) << 13 | weight);
}

void CostEstimate::Add(const Item& item) {
    const uint16_t packed = Pack(item);
    m_Items.push_back(packed);
    m_LeftWeight.at(static_cast<size_t>(packed >> 13)) += packed & 8191;
}

void CostEstimate::Finished(double seconds) {
    if (m_Done >= m_Items.size()) return;
    const uint16_t i = m_Items[m_Done++];
    const size_t k = i >> 13;
    // The unpacked, rounded weight is used here as in Add, so a kind's remaining weight comes back
    // to exactly 0 after its last item.
    const double weight = i & 8191;
    m_DoneWeight[k] += weight;
    m_DoneSeconds[k] += seconds;
    m_LeftWeight[k] -= weight;
}

double CostEstimate::SecondsLeft() const {
    // Seconds per unit of prior over the kinds seen, to price the kinds not seen yet.
    double seenSeconds = 0, seenPrior = 0;
    for (size_t k = 0; k < m_Prior.size(); ++k)
        if (m_DoneWeight[k] > 0) seenSeconds += m_DoneSeconds[k], seenPrior += m_DoneWeight[k] * m_Prior[k];
    if (seenPrior <= 0) return NAN;
    double left = 0;
    for (size_t k = 0; k < m_Prior.size(); ++k) {
        // With priors 1 and 4, and 10 units of kind 0 done in 5 s, the unseen kind 1 is priced at
        // 4 * 5 / 10 = 2 s per unit.
        const double perWeight =
            m_DoneWeight[k] > 0 ? m_DoneSeconds[k] / m_DoneWeight[k] : m_Prior[k] * seenSeconds / seenPrior;
        left += std::max(0.0, m_LeftWeight[k]) * perWeight;
    }
    return left;
}

}  // namespace vexalpath
