// The progress bar on stderr and its estimate of the time left.
#include "Progress.h"

#include <unistd.h>

#include <cmath>
#include <ostream>

#include "Commands.h"

namespace vexalpath {

bool WantProgress(const std::string& mode, bool large) {
    if (mode != "auto" && mode != "always" && mode != "never") throw UsageError("--progress is auto, always or never");
    return mode == "always" || (mode == "auto" && large && isatty(2));
}

// A total of 0 is stored as 1, so Update can divide by it.
Progress::Progress(std::ostream& err, bool shown, size_t total)
    : m_Err(err), m_Shown(shown), m_Total(total == 0 ? 1 : total), m_Start(std::chrono::steady_clock::now()) {}

void Progress::Update(size_t done) {
    if (!m_Shown) return;
    done = std::min(done, m_Total);
    const auto now = std::chrono::steady_clock::now();
    const int pct = static_cast<int>(done * 100 / m_Total);
    // A redraw is skipped only when the percentage is unchanged and less than half a second has
    // passed.
    if (pct == m_Percent && now - m_Last < std::chrono::milliseconds(500)) return;
    m_Percent = pct;
    m_Last = now;
    std::string eta;
    const double spent = std::chrono::duration<double>(now - m_Start).count();
    if (done == m_Total) {
        eta = ", " + std::to_string(static_cast<long>(std::lround(spent))) + " s";
    } else if (done > 0) {
        // Assumes the rest goes at the average pace so far: 80 of 400 done in 2 s leaves 2 / 80 *
        // 320 = 8 s.
        const double left = spent / static_cast<double>(done) * static_cast<double>(m_Total - done);
        eta = ", " + std::to_string(static_cast<long>(std::ceil(left))) + " s left";
    }
    // The bar has 25 cells of 4 % each, so 20 % draws 5 marks and 20 blanks. The trailing blanks
    // wipe the end of a longer line drawn before.
    m_Err << "\r[" << std::string(static_cast<size_t>(pct / 4), '#') << std::string(static_cast<size_t>(25 - pct / 4), ' ')
          << "] " << pct << "% " << done << "/" << m_Total << eta << "    " << std::flush;
}

void Progress::Finish() {
    if (!m_Shown) return;
    // No percentage equals -1, so Update cannot skip this last drawing.
    m_Percent = -1;
    Update(m_Total);
    m_Err << "\n";
}

}  // namespace vexalpath
